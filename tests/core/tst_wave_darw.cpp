// Waveform capture: the two requests byte for byte, the alternation between them, and
// the decoding and time scaling of the two replies. Packets are built here with a CRC
// of the test's own, so a wrong checksum in the code under test cannot hide.
#include <QtTest>

#include "test_support.h"
#include "wave/wave_darw.h"
#include "wave/wave_view.h"

using testsupport::hex;

namespace {

// CRC-16/MODBUS, bit by bit.
QByteArray crc_bytes(const QByteArray &bytes)
{
    // The register starts with all bits set and shifts right, lowest bit first, which is why the
    // polynomial appears in its reversed form 0xA001.
    uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    // The checksum goes out low byte first, the opposite of the 16-bit fields written by put16().
    QByteArray out;
    out.append(char(crc & 0xFF));
    out.append(char(crc >> 8));
    return out;
}

void put16(QByteArray &bytes, int value)
{
    bytes.append(char((value >> 8) & 0xFF));
    bytes.append(char(value & 0xFF));
}

QByteArray packet(uint8_t code, const QByteArray &payload)
{
    QByteArray p = hex("AD DA");
    // The length field counts the whole packet: 2 header bytes, 2 length bytes, 0xFF, 0x01, the
    // code and 2 CRC bytes make 9, plus the payload. It has to be in place before the CRC is
    // taken, which covers everything from AD on.
    put16(p, 9 + payload.size());
    p.append(char(0xFF));
    p.append(char(0x01));
    p.append(char(code));
    p.append(payload);
    return p + crc_bytes(p);
}

// Echo fields of a waveform reply (offsets 7..36): entry i holds `fields[i]`.
struct EchoFields {
    // Entries 7 and 8 travel as one byte and the other fourteen as two, which makes the 30 bytes
    // of offsets 7 to 36. A test value for 7 or 8 must therefore fit in 0..255.
    int v[16] = {};
};

QByteArray wave_reply(const EchoFields &f, const QByteArray &samples)
{
    QByteArray payload;
    for (int i = 0; i < 16; ++i) {
        if (i == 7 || i == 8)
            payload.append(char(f.v[i]));
        else
            put16(payload, f.v[i]);
    }
    payload.append(samples);
    payload.append(char(0x5A));  // the byte before the CRC is not read
    return packet(0xB1, payload);
}

// Pads with zero bytes and also cuts a longer text, so the fields after it keep their offsets
// whatever text a test passes.
QByteArray text_field(const QByteArray &text, int width) { return text.leftJustified(width, '\0', true); }

// A full information reply (85 bytes); `cut` drops bytes from the end of the payload.
QByteArray info_reply(int family, int subtype, int temperature, const QByteArray &model = "M1", int cut = 0)
{
    QByteArray payload = text_field("hidden", 16);
    payload.append(char(family));
    payload.append(char(subtype));
    payload.append(text_field(model, 16));
    payload.append(text_field("FW 2.1", 24));
    payload.append(text_field("HW1", 8));
    put16(payload, 0x1111);
    put16(payload, 0x2222);
    put16(payload, temperature);
    put16(payload, 0x3333);
    put16(payload, 0x4444);
    // The cut comes before packet(), so the length field and the CRC fit the shortened payload. A
    // refusal is then due to the size alone: 85 bytes less a cut of 3 gives 82.
    payload.chop(cut);
    return packet(0xB0, payload);
}

// The values run up to 150, so some are above 127 and become negative where char is signed. That
// shows whether the decoder reads the samples as unsigned.
QByteArray samples_of(int n)
{
    QByteArray s;
    for (int i = 0; i < n; ++i)
        s.append(char((i * 7) % 151));
    return s;
}

WaveVerifyResult verify(WaveDarw &wave, const QByteArray &frame) { return wave.wave_verify(frame, frame.size()); }

}  // namespace

// Each test makes its own WaveDarw, because wave_verify() changes the request type and the stored
// family and subtype, and later requests and scaling depend on them.
class TstWaveDarw : public QObject {
    Q_OBJECT
private slots:
    void initial_state();
    void info_request();
    void wave_request_data();
    void wave_request();
    void alternation();
    void two_info_replies_keep_waveform_requests();
    void short_frames_data();
    void short_frames();
    void other_code_changes_nothing();
    void noise_around_the_packet();
    void sample_counts_data();
    void sample_counts();
    void echo_record_fields();
    void scaling_data();
    void scaling();
    void info_record_fields();
    void model_with_zero_bytes();
    void temperatures_data();
    void temperatures();
};

void TstWaveDarw::initial_state()
{
    const WaveDarw wave;
    // Type 0 stands for the information request, so a new object asks for the identity before it
    // asks for a waveform.
    QCOMPARE(wave.cmd_type, 0);
    QCOMPARE(wave.product_typeh, 1);
    QCOMPARE(wave.product_typel, 1);
    QCOMPARE(wave.wave_num, 320);
    QCOMPARE(wave.wave_mode, 0);
    QCOMPARE(wave.wave_ctrl_cnt, 0);
}

void TstWaveDarw::info_request()
{
    const QByteArray body = hex("AD DA 00 09 FF 01 30");
    QCOMPARE(WaveDarw::getinfo_cmd(), body + crc_bytes(body));
    QCOMPARE(WaveDarw::getinfo_cmd().size(), 9);
}

void TstWaveDarw::wave_request_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("body");
    // Bytes 7 and 8 hold the sample count, 320 = 0x0140, and bytes 11 and 12 the mode, both high
    // byte first. Page 3 of the MAX view is 1000 + 3 * 320 = 1960 = 0x07A8. The length 0x11 is
    // these 15 bytes plus the CRC.
    QTest::newRow("auto") << 0 << hex("AD DA 00 11 FF 01 31 01 40 00 96 00 00 00 00");
    QTest::newRow("compressed") << 1 << hex("AD DA 00 11 FF 01 31 01 40 00 96 00 01 00 00");
    QTest::newRow("max page 0") << 1000 << hex("AD DA 00 11 FF 01 31 01 40 00 96 03 E8 00 00");
    QTest::newRow("max page 3") << 1960 << hex("AD DA 00 11 FF 01 31 01 40 00 96 07 A8 00 00");
}

void TstWaveDarw::wave_request()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, body);
    const QByteArray expected = body + crc_bytes(body);
    QCOMPARE(expected.size(), 17);
    QCOMPARE(WaveDarw::getwave_cmd(mode, 320), expected);

    // The cycle's request carries the view mode current at that moment.
    WaveDarw wave;
    // Type 1 selects the waveform request directly, with no information reply needed first.
    wave.cmd_type = 1;
    wave.wave_mode = mode;
    QCOMPARE(wave.wave_cmd_send(), expected);
}

// Sending does not move the cycle on; a valid reply does. A lost reply therefore repeats the same
// request instead of skipping to the other one.
void TstWaveDarw::alternation()
{
    WaveDarw wave;
    QCOMPARE(wave.wave_cmd_send(), WaveDarw::getinfo_cmd());
    QCOMPARE(wave.wave_cmd_send(), WaveDarw::getinfo_cmd());  // no reply: the same request again
    QCOMPARE(verify(wave, info_reply(2, 1, 250)).sta, 1);
    QCOMPARE(wave.cmd_type, 1);
    QCOMPARE(wave.wave_cmd_send(), WaveDarw::getwave_cmd(0, 320));
    QCOMPARE(verify(wave, wave_reply({}, samples_of(4))).sta, 1);
    QCOMPARE(wave.cmd_type, 0);
    QCOMPARE(wave.wave_cmd_send(), WaveDarw::getinfo_cmd());
}

void TstWaveDarw::two_info_replies_keep_waveform_requests()
{
    WaveDarw wave;
    verify(wave, info_reply(2, 1, 250));
    verify(wave, info_reply(3, 2, 250));
    // The kind of reply sets the next request. If replies just toggled the type, the second one
    // would bring it back to 0. The later family and subtype replace the earlier ones.
    QCOMPARE(wave.cmd_type, 1);
    QCOMPARE(wave.product_typeh, 3);
    QCOMPARE(wave.product_typel, 2);
}

void TstWaveDarw::short_frames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("length");
    // Family 2 and subtype 2 both differ from the initial 1 and 1, so a refused reply that still
    // stored them would be noticed.
    const QByteArray info = info_reply(2, 2, 250);
    QByteArray bad_crc = info;
    // One flipped bit in the last CRC byte leaves the length and the content valid, so the
    // checksum is the sole reason for refusal.
    bad_crc[bad_crc.size() - 1] = char(bad_crc.at(bad_crc.size() - 1) ^ 0x01);
    // These two rows sit one byte under the shortest accepted replies: 83 bytes for information
    // and 40 for a waveform.
    QTest::newRow("info reply of 82 bytes") << info_reply(2, 2, 250, "M1", 3) << 82;
    QTest::newRow("waveform reply of 39 bytes") << packet(0xB1, QByteArray(30, '\x01')) << 39;
    // The frame itself is complete; the length argument is one less. The decoder has to go by that
    // argument and not by the size of the array.
    QTest::newRow("length cuts the packet") << info << int(info.size() - 1);
    QTest::newRow("wrong CRC") << bad_crc << int(bad_crc.size());
    QTest::newRow("11 bytes") << info.left(11) << 11;
}

void TstWaveDarw::short_frames()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, length);
    WaveDarw wave;
    // Calls wave_verify() directly, since the verify() helper would pass the full frame size as
    // the length.
    const WaveVerifyResult r = wave.wave_verify(frame, length);
    QCOMPARE(r.sta, 0);
    QVERIFY(!r.samples && !r.cal_val && !r.wave_info);
    QCOMPARE(wave.cmd_type, 0);
    QCOMPARE(wave.product_typeh, 1);
    QCOMPARE(wave.product_typel, 1);
}

void TstWaveDarw::other_code_changes_nothing()
{
    WaveDarw wave;
    wave.cmd_type = 1;
    // The payload gives 89 bytes, enough for either kind of reply, so it is the code 0x84 that
    // leads to no record. A status of 1 says the packet was valid, not that a result is present:
    // callers must check the optionals.
    const WaveVerifyResult r = verify(wave, packet(0x84, QByteArray(80, '\x02')));
    QCOMPARE(r.sta, 1);
    QVERIFY(!r.samples && !r.cal_val && !r.wave_info);
    QCOMPARE(wave.cmd_type, 1);
    QCOMPARE(wave.product_typeh, 1);
}

void TstWaveDarw::noise_around_the_packet()
{
    WaveDarw wave;
    // The leading bytes include an AD without its DA, so half a header must not be taken for the
    // start. The trailing bytes mean the CRC is not at the end of the frame.
    const WaveVerifyResult r = verify(wave, hex("00 AD 13") + info_reply(4, 2, 95) + hex("FF EE"));
    QCOMPARE(r.sta, 1);
    QVERIFY(r.wave_info);
    QCOMPARE(wave.product_typeh, 4);
}

void TstWaveDarw::sample_counts_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("40-byte reply, no samples") << 0;
    QTest::newRow("one sample") << 1;
    QTest::newRow("360-byte reply fills the width") << 320;
    QTest::newRow("beyond the width") << 400;
}

void TstWaveDarw::sample_counts()
{
    QFETCH(int, n);
    WaveDarw wave;
    const QByteArray samples = samples_of(n);
    const QByteArray reply = wave_reply({}, samples);
    // 7 bytes up to the code, 30 of echo fields, one unread byte and 2 of CRC make the 40 around
    // the samples.
    QCOMPARE(reply.size(), 40 + n);
    const WaveVerifyResult r = verify(wave, reply);
    QCOMPARE(r.sta, 1);
    QVERIFY(r.samples && r.cal_val);
    QVERIFY(!r.wave_info);
    QCOMPARE(r.samples->x.size(), n);
    QCOMPARE(r.samples->y.size(), n);
    for (int i = 0; i < n; ++i) {
        QCOMPARE(r.samples->x[i], double(i));
        QCOMPARE(r.samples->y[i], double(uint8_t(samples[i])));
    }
    // Sixteen echo fields plus the sample count, which the decoder adds as entry 16. With 400
    // samples the count stays 400 and is not held to the width of 320.
    QCOMPARE(r.cal_val->size(), 17);
    QCOMPARE(r.cal_val->at(16), double(n));
}

void TstWaveDarw::echo_record_fields()
{
    // Family 7 leaves every entry as sent, so each one can be matched to its field.
    WaveDarw wave;
    // The information reply has to come first, because its family picks the scaling of the
    // waveform reply. Without it the initial family 1 would multiply the times by four.
    verify(wave, info_reply(7, 1, 0));
    EchoFields f;
    for (int i = 0; i < 16; ++i)
        f.v[i] = (i == 7 || i == 8) ? 200 + i : 0xA100 + i;
    const WaveVerifyResult r = verify(wave, wave_reply(f, samples_of(3)));
    QVERIFY(r.cal_val);
    for (int i = 0; i < 16; ++i)
        QCOMPARE(r.cal_val->at(i), double(f.v[i]));
    QCOMPARE(r.cal_val->at(16), 3.0);
}

void TstWaveDarw::scaling_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("subtype");
    QTest::addColumn<double>("time");           // entries 2, 9..13 from a raw 1201
    QTest::addColumn<double>("blind_or_side");  // entry 5 from a raw 1201
    // 1201 is not a multiple of four, so a division in integers would show as 300 instead of
    // 300.25. Family 1 gives 1201 * 4 = 4804.
    QTest::newRow("family 2 quarters") << 2 << 1 << 300.25 << 300.25;
    QTest::newRow("family 3 quarters") << 3 << 1 << 300.25 << 300.25;
    QTest::newRow("family 4 quarters") << 4 << 1 << 300.25 << 300.25;
    QTest::newRow("family 1 times four") << 1 << 1 << 4804.0 << 4804.0;
    QTest::newRow("family 7 as sent") << 7 << 1 << 1201.0 << 1201.0;
    QTest::newRow("family 0 as sent") << 0 << 1 << 1201.0 << 1201.0;
    QTest::newRow("family 5 as sent") << 5 << 1 << 1201.0 << 1201.0;
    // Entry 5 follows the time scaling just for subtype 1, where it is a time. As a side lobe it
    // is a voltage and stays 1201.
    QTest::newRow("side lobe unscaled, family 2") << 2 << 2 << 300.25 << 1201.0;
    QTest::newRow("side lobe unscaled, family 1") << 1 << 2 << 4804.0 << 1201.0;
    QTest::newRow("subtype 3 unscaled") << 2 << 3 << 300.25 << 1201.0;
}

void TstWaveDarw::scaling()
{
    QFETCH(int, family);
    QFETCH(int, subtype);
    QFETCH(double, time);
    QFETCH(double, blind_or_side);
    WaveDarw wave;
    QVERIFY(verify(wave, info_reply(family, subtype, 0)).wave_info);
    EchoFields f;
    for (int &v : f.v)
        v = 1201;
    // Entries 7 and 8 are single bytes, and 1201 would be cut to 177 there.
    f.v[7] = f.v[8] = 201;
    const WaveVerifyResult r = verify(wave, wave_reply(f, samples_of(8)));
    QVERIFY(r.cal_val);
    const QVector<double> &rec = *r.cal_val;
    for (const int e : {2, 9, 10, 11, 12, 13})
        QCOMPARE(rec[e], time);
    QCOMPARE(rec[5], blind_or_side);
    for (const int e : {0, 1, 3, 4, 6, 14, 15})
        QCOMPARE(rec[e], 1201.0);
    QCOMPARE(rec[7], 201.0);
    QCOMPARE(rec[16], 8.0);
}

void TstWaveDarw::info_record_fields()
{
    WaveDarw wave;
    const WaveVerifyResult r = verify(wave, info_reply(3, 2, 253, "KS-100"));
    QCOMPARE(r.sta, 1);
    QVERIFY(r.wave_info && !r.cal_val && !r.samples);
    const QVariantList &info = *r.wave_info;
    QCOMPARE(info.size(), 11);
    // The record keeps the text fields at full width with their zeros; turning them into readable
    // text is left to later steps.
    QCOMPARE(info[0].toByteArray(), text_field("hidden", 16));
    QCOMPARE(info[1].toInt(), 3);
    QCOMPARE(info[2].toInt(), 2);
    QCOMPARE(info[3].toByteArray(), text_field("KS-100", 16));
    QCOMPARE(info[4].toByteArray(), text_field("FW 2.1", 24));
    QCOMPARE(info[5].toByteArray(), text_field("HW1", 8));
    QCOMPARE(info[6].toInt(), 0x1111);
    QCOMPARE(info[7].toInt(), 0x2222);
    QCOMPARE(info[8].toInt(), 253);
    QCOMPARE(info[9].toInt(), 0x3333);
    QCOMPARE(info[10].toInt(), 0x4444);

    // The shortest accepted reply (83 bytes) already gives a whole record.
    WaveDarw shortest;
    // Cutting 2 bytes takes away the field sent as 0x4444, so the entry count is checked here and
    // not the value of the last entry.
    const WaveVerifyResult s = verify(shortest, info_reply(3, 2, 253, "KS-100", 2));
    QCOMPARE(s.sta, 1);
    QVERIFY(s.wave_info);
    QCOMPARE(s.wave_info->size(), 11);
    QCOMPARE(shortest.cmd_type, 1);
}

void TstWaveDarw::model_with_zero_bytes()
{
    WaveDarw wave;
    const WaveVerifyResult r = verify(wave, info_reply(2, 1, 0, "ABC"));
    QVERIFY(r.wave_info);
    const auto texts = wave_identity_texts(*r.wave_info, 1);
    QVERIFY(texts);
    // The tab shows padding as visible \x00, 16 - 3 = 13 times for the model and 8 - 3 = 5 for the
    // hardware, whereas the CSV drops it.
    QCOMPARE(texts->model, QStringLiteral("Model: ABC") + QString(QStringLiteral("\\x00")).repeated(13));
    QCOMPARE(texts->hardware, QStringLiteral("HW Ver: HW1") + QString(QStringLiteral("\\x00")).repeated(5));
}

void TstWaveDarw::temperatures_data()
{
    QTest::addColumn<int>("tenths");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0") << 0 << QStringLiteral("0.0℃");
    QTest::newRow("95") << 95 << QStringLiteral("9.5℃");
    QTest::newRow("253") << 253 << QStringLiteral("25.3℃");
    QTest::newRow("1005") << 1005 << QStringLiteral("100.5℃");
    // The largest 16-bit value must stay positive; read as signed it would be -1 and show a
    // negative temperature.
    QTest::newRow("65535") << 65535 << QStringLiteral("6553.5℃");
}

void TstWaveDarw::temperatures()
{
    QFETCH(int, tenths);
    QFETCH(QString, shown);
    WaveDarw wave;
    const WaveVerifyResult r = verify(wave, info_reply(2, 1, tenths));
    QVERIFY(r.wave_info);
    const auto texts = wave_identity_texts(*r.wave_info, 0);
    QVERIFY(texts);
    QCOMPARE(texts->temperature, shown);
}

QTEST_APPLESS_MAIN(TstWaveDarw)
#include "tst_wave_darw.moc"
