// Measurement modes of tab 0: the mode table, the bytes each mode sends, and the
// acceptance and rejection rules of the four reply checks.
#include <QtTest>

#include "measurement_frames.h"
#include "protocols/measurement.h"
#include "test_support.h"

using testsupport::hex;

using Values = QList<int>;

using testframes::four_channel_frame;
using testframes::one_channel_frame;

namespace {

// Turns the result of a reply check into a list so that one QCOMPARE covers both outcomes: four
// numbers for an accepted frame, an empty list for a rejected one. A reading of zeros still has
// four elements and cannot be mistaken for a rejection.
Values values_of(const std::optional<Tab0Reading> &r)
{
    if (!r)
        return {};
    return {r->values[0], r->values[1], r->values[2], r->values[3]};
}

// `count` one-channel frames back to back, reading 1000 + i in frame i.
QByteArray one_channel_chunk(int count)
{
    QByteArray chunk;
    for (int i = 0; i < count; ++i)
        chunk += one_channel_frame(1000 + i);
    return chunk;
}

// Damages the checksum of one frame, counted from 0, by flipping the lowest bit of its last byte.
// For frame_size 4 and frame 5 that byte is at 5 * 4 + 3 = 23, which must lie inside the chunk.
// The chunk is taken by value, so the caller's copy stays intact.
QByteArray with_bad_sum(QByteArray chunk, int frame_size, int frame)
{
    chunk[frame * frame_size + frame_size - 1] = char(chunk[frame * frame_size + frame_size - 1] ^ 0x01);
    return chunk;
}

}  // namespace

// The tests go from the mode table to the bytes sent, then to the reply checks one by one, and
// last to tab0_reply_check(), which picks the check for a mode and also handles several frames in
// one chunk.
class TstMeasurement : public QObject {
    Q_OBJECT
private slots:
    void list_texts();
    void mode_for_text_data();
    void mode_for_text();
    void mode_table_data();
    void mode_table();
    void command_data();
    void command();
    void one_channel_data();
    void one_channel();
    void four_channel_data();
    void four_channel();
    void modbus_distance_data();
    void modbus_distance();
    void orvek_data();
    void orvek();
    void dispatch_data();
    void dispatch();
    void merged_frames_data();
    void merged_frames();
};

void TstMeasurement::list_texts()
{
    // The list leaves out mode 3, so a position in it is not a mode number: index 3 is the Orvek
    // entry, which is mode 6, while index 4 is mode 4.
    QCOMPARE(measurement_list_texts(0),
             QStringList({u8"自动串口", u8"受控串口", u8"modbus监控", u8"Orvek协议", u8"一拖四自动", u8"一拖四受控"}));
    QCOMPARE(
        measurement_list_texts(1),
        QStringList({"Uart Auto", "Uart Ctrl", "modbus", "Orvek Protocol", "Four in one auto", "Four in one ctrl"}));
}

void TstMeasurement::mode_for_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("mode");  // -1: no match
    QTest::newRow("Orvek is mode 6 at position 4") << QString::fromUtf8(u8"Orvek协议") << 0 << 6;
    QTest::newRow("four auto") << QString("Four in one auto") << 1 << 4;
    QTest::newRow("modbus Chinese text") << QString::fromUtf8(u8"modbus监控") << 0 << 2;
    QTest::newRow("modbus English text") << QString("modbus") << 1 << 2;
    // Matching is against the displayed text of the given language: in Chinese the entry reads
    // modbus监控, so the bare key finds nothing.
    QTest::newRow("key is not the Chinese text") << QString("modbus") << 0 << -1;
    QTest::newRow("mode 3 known though not listed") << QString("modbus filter") << 1 << 3;
    QTest::newRow("other language") << QString("Uart Auto") << 0 << -1;
}

void TstMeasurement::mode_for_text()
{
    QFETCH(QString, text);
    QFETCH(int, language);
    QFETCH(int, mode);
    const auto found = measurement_mode_for_text(text, language);
    QCOMPARE(found ? *found : -1, mode);
}

void TstMeasurement::mode_table_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("sends");
    QTest::addColumn<bool>("period");
    QTest::addColumn<bool>("address");
    QTest::addColumn<int>("readings");
    QTest::newRow("0 auto") << 0 << false << false << false << 1;
    QTest::newRow("1 ctrl") << 1 << true << true << false << 1;
    QTest::newRow("2 modbus listens") << 2 << false << false << true << 1;
    QTest::newRow("3 modbus filter") << 3 << true << true << false << 1;
    QTest::newRow("4 four auto") << 4 << false << false << false << 4;
    QTest::newRow("5 four ctrl") << 5 << true << true << false << 4;
    QTest::newRow("6 orvek") << 6 << true << true << true << 1;
}

void TstMeasurement::mode_table()
{
    QFETCH(int, mode);
    const MeasurementMode &m = measurement_mode(mode);
    // Ties the number stored in the entry to the number asked for, so a reordered table fails here
    // even where the flags happen to agree.
    QCOMPARE(m.mode, mode);
    QTEST(m.sends, "sends");
    QTEST(m.period_enabled, "period");
    QTEST(m.address_enabled, "address");
    QTEST(m.readings, "readings");
}

void TstMeasurement::command_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("address");
    // Tells whether tab0_command() returns bytes, which is not the sends flag of the mode table:
    // mode 2 has that flag false and still yields a frame here.
    QTest::addColumn<bool>("sends");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("0 sends nothing") << 0 << 1 << false << QByteArray();
    QTest::newRow("1 trigger byte") << 1 << 1 << true << hex("FF");
    // The request goes to address 0xFF although the row passes 1, and so does the one of mode 3.
    QTest::newRow("2 register 0x0100 at 0xFF") << 2 << 1 << true << hex("FF 03 01 00 00 01 90 28");
    QTest::newRow("3 register 0x0101 at 0xFF") << 3 << 1 << true << hex("FF 03 01 01 00 01 C1 E8");
    QTest::newRow("4 sends nothing") << 4 << 1 << false << QByteArray();
    QTest::newRow("5 trigger byte") << 5 << 1 << true << hex("FF");
    QTest::newRow("6 orvek address 1") << 6 << 1 << true << hex("55 AA 01 01 01");
    // The last byte is the low byte of the sum: 55 + AA + FF + 01 = 0x1FF, which leaves FF.
    QTest::newRow("6 orvek address 255") << 6 << 255 << true << hex("55 AA FF 01 FF");
}

void TstMeasurement::command()
{
    QFETCH(int, mode);
    QFETCH(int, address);
    QFETCH(bool, sends);
    QFETCH(QByteArray, bytes);
    const auto out = tab0_command(mode, uint8_t(address));
    QCOMPARE(out.has_value(), sends);
    if (sends)
        QCOMPARE(*out, bytes);
}

void TstMeasurement::one_channel_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<Values>("values");
    QTest::newRow("reading 1000") << hex("FF 03 E8 EA") << Values{1000, 0, 0, 0};
    // Byte 0 is not compared with FF but counts in the sum: 00 + 03 + E8 = EB.
    QTest::newRow("header only enters the sum") << hex("00 03 E8 EB") << Values{1000, 0, 0, 0};
    QTest::newRow("wrong sum") << hex("FF 03 E8 EB") << Values{};
    QTest::newRow("short") << hex("FF 03 E8") << Values{};
    // uart_ff() judges the first four bytes and ignores the rest; taking the last frame of a run
    // is left to tab0_reply_check().
    QTest::newRow("two frames run together") << hex("FF 03 E8 EA FF 00 01 00") << Values{1000, 0, 0, 0};
    QTest::newRow("largest") << hex("FF FF FF FD") << Values{65535, 0, 0, 0};
}

void TstMeasurement::one_channel()
{
    QFETCH(QByteArray, frame);
    QFETCH(Values, values);
    const auto r = uart_ff(frame);
    // One distance and three zeros come back in orvek() too, but there first_only is true; the
    // flag, not the zeros, tells the two cases apart.
    QCOMPARE(values_of(r), values);
    if (r)
        QVERIFY(!r->first_only);
}

void TstMeasurement::four_channel_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<Values>("values");
    QTest::newRow("four readings") << hex("FF 00 01 00 02 00 03 00 04 09") << Values{1, 2, 3, 4};
    // High byte first: 03 E8 is 3 * 256 + 232 = 1000. The nine bytes before the sum add up to
    // 0x433, of which 33 is kept.
    QTest::newRow("big endian") << hex("FF 03 E8 07 D0 0B B8 0F A0 33") << Values{1000, 2000, 3000, 4000};
    QTest::newRow("nine bytes") << hex("FF 00 01 00 02 00 03 00 04") << Values{};
    QTest::newRow("wrong sum") << hex("FF 00 01 00 02 00 03 00 04 0A") << Values{};
}

void TstMeasurement::four_channel()
{
    QFETCH(QByteArray, frame);
    QFETCH(Values, values);
    QCOMPARE(values_of(uart_ff_4and1(frame)), values);
}

void TstMeasurement::modbus_distance_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("address");
    QTest::addColumn<Values>("values");
    QTest::newRow("module 1") << hex("01 03 02 03 E8 B8 FA") << 1 << Values{1000, 0, 0, 0};
    QTest::newRow("other module") << hex("01 03 02 03 E8 B8 FA") << 2 << Values{};
    // The reply is accepted although the module is 7, so 0xFF works as a wildcard here, unlike in
    // orvek().
    QTest::newRow("0xFF from any module") << hex("FF 03 02 03 E8 91 2E") << 7 << Values{1000, 0, 0, 0};
    QTest::newRow("CRC high byte first") << hex("01 03 02 03 E8 FA B8") << 1 << Values{};
    QTest::newRow("wrong address") << hex("02 03 02 03 E8 FC FA") << 1 << Values{};
    QTest::newRow("function 6") << hex("01 06 02 00 00 02 09 B3") << 1 << Values{};
    // The CRC is right in this row, so it is the function code, 4 instead of 3, that must cause
    // the rejection.
    QTest::newRow("function 4, CRC matching") << hex("01 04 02 03 E8 B9 8E") << 1 << Values{};
    QTest::newRow("six bytes") << hex("01 03 02 03 E8 B8") << 1 << Values{};
    // The CRC covers the first five bytes and is read from the two after them, so what follows the
    // seventh byte does not matter.
    QTest::newRow("bytes after") << hex("01 03 02 03 E8 B8 FA 00 11") << 1 << Values{1000, 0, 0, 0};
}

void TstMeasurement::modbus_distance()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, address);
    QFETCH(Values, values);
    QCOMPARE(values_of(modbus_morr_analysis(frame, uint8_t(address))), values);
}

void TstMeasurement::orvek_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("address");
    QTest::addColumn<Values>("values");
    // The header is part of the sum: 55 + AA + 01 + 00 + 03 + E8 = 0x1EB, kept as EB.
    QTest::newRow("module 1") << hex("55 AA 01 00 03 E8 EB") << 1 << Values{1000, 0, 0, 0};
    QTest::newRow("byte 3 not examined") << hex("55 AA 01 7F 03 E8 6A") << 1 << Values{1000, 0, 0, 0};
    QTest::newRow("0xFF is no wildcard") << hex("55 AA FF 00 03 E8 E9") << 1 << Values{};
    QTest::newRow("0xFF for module 255") << hex("55 AA FF 00 03 E8 E9") << 255 << Values{1000, 0, 0, 0};
    // The sum is correct for the altered header, 0x1EC, so it is the header test that must reject
    // this frame.
    QTest::newRow("wrong header") << hex("55 AB 01 00 03 E8 EC") << 1 << Values{};
    QTest::newRow("wrong sum") << hex("55 AA 01 00 03 E8 EC") << 1 << Values{};
    QTest::newRow("short") << hex("55 AA 01 00 03 E8") << 1 << Values{};
}

void TstMeasurement::orvek()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, address);
    QFETCH(Values, values);
    const auto r = orvek_proctol_analysis(frame, uint8_t(address));
    QCOMPARE(values_of(r), values);
    if (r)
        QVERIFY(r->first_only);  // the other three displays keep their values
}

void TstMeasurement::dispatch_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<Values>("values");
    QTest::newRow("0 one channel") << 0 << hex("FF 03 E8 EA") << Values{1000, 0, 0, 0};
    QTest::newRow("1 one channel") << 1 << hex("FF 03 E8 EA") << Values{1000, 0, 0, 0};
    QTest::newRow("2 modbus") << 2 << hex("01 03 02 03 E8 B8 FA") << Values{1000, 0, 0, 0};
    QTest::newRow("3 checks like 2") << 3 << hex("01 03 02 03 E8 B8 FA") << Values{1000, 0, 0, 0};
    QTest::newRow("4 wants ten bytes") << 4 << hex("FF 03 E8 EA") << Values{};
    QTest::newRow("5 four channels") << 5 << hex("FF 00 01 00 02 00 03 00 04 09") << Values{1, 2, 3, 4};
    QTest::newRow("6 orvek") << 6 << hex("55 AA 01 00 03 E8 EB") << Values{1000, 0, 0, 0};
    QTest::newRow("6 ignores one channel") << 6 << hex("FF 03 E8 EA") << Values{};
}

void TstMeasurement::dispatch()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, frame);
    QFETCH(Values, values);
    QCOMPARE(values_of(tab0_reply_check(mode, frame, 1)), values);
}

void TstMeasurement::merged_frames_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<Values>("values");
    const QByteArray four3 = four_channel_frame(100) + four_channel_frame(200) + four_channel_frame(300);
    // When the chunk is a whole number of frames and each sum holds, the last reading wins: ten
    // frames starting at 1000 give 1009.
    QTest::newRow("0: 2 frames") << 0 << one_channel_chunk(2) << Values{1001, 0, 0, 0};
    QTest::newRow("0: 10 frames") << 0 << one_channel_chunk(10) << Values{1009, 0, 0, 0};
    QTest::newRow("0: 60 frames") << 0 << one_channel_chunk(60) << Values{1059, 0, 0, 0};
    QTest::newRow("1: 10 frames") << 1 << one_channel_chunk(10) << Values{1009, 0, 0, 0};
    QTest::newRow("0: one frame") << 0 << one_channel_chunk(1) << Values{1000, 0, 0, 0};
    // One bad sum breaks the run, and the result falls back to the frame at the start of the
    // chunk, 1000, even though the last frame is intact.
    QTest::newRow("0: bad sum in the middle, first counts")
        << 0 << with_bad_sum(one_channel_chunk(10), 4, 5) << Values{1000, 0, 0, 0};
    QTest::newRow("0: bad sum in the last, first counts")
        << 0 << with_bad_sum(one_channel_chunk(10), 4, 9) << Values{1000, 0, 0, 0};
    QTest::newRow("0: bad sum in the first, dropped") << 0 << with_bad_sum(one_channel_chunk(10), 4, 0) << Values{};
    QTest::newRow("0: a stray byte after, first counts")
        << 0 << one_channel_chunk(10) + QByteArray(1, char(0xFF)) << Values{1000, 0, 0, 0};
    // The extra byte shifts the fields, so the check at the start of the chunk fails, and no
    // search is made for a later frame start.
    QTest::newRow("0: a stray byte before, dropped")
        << 0 << QByteArray(1, char(0x00)) + one_channel_chunk(10) << Values{};
    QTest::newRow("4: 2 frames") << 4 << four_channel_frame(1) + four_channel_frame(5) << Values{5, 6, 7, 8};
    QTest::newRow("5: 3 frames") << 5 << four3 << Values{300, 301, 302, 303};
    QTest::newRow("5: bad sum in the middle, first counts")
        << 5 << with_bad_sum(four3, 10, 1) << Values{100, 101, 102, 103};
    // Five four-byte frames make 20 bytes, the length of two ten-byte frames, so the length alone
    // would let this pass and the sums must reject it.
    QTest::newRow("4: one-channel frames are no four-channel run") << 4 << one_channel_chunk(5) << Values{};
    // Modbus replies are not treated as a run: the first, 03 E8 = 1000, counts and not the second,
    // 03 E9 = 1001.
    QTest::newRow("2: two modbus replies, first counts")
        << 2 << hex("01 03 02 03 E8 B8 FA 01 03 02 03 E9 79 3A") << Values{1000, 0, 0, 0};
}

void TstMeasurement::merged_frames()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, chunk);
    QFETCH(Values, values);
    QCOMPARE(values_of(tab0_reply_check(mode, chunk, 1)), values);
}

QTEST_APPLESS_MAIN(TstMeasurement)
#include "tst_measurement.moc"
