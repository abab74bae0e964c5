// The virtual sensor's echo information and waveform replies over its line: field
// offsets, lengths, and the window each view mode returns.
#include "sim/echo_unit.h"
#include "sim/virtual_sensor.h"
#include "sim_port.h"
#include "test_support.h"

#include <QtTest>
#include <algorithm>

using sim::EchoUnit;
using sim::VirtualSensor;

namespace {

// The payload is four big-endian 16-bit words, of which only the first and third vary here. The
// reply's command byte is the request's with the top bit set: 0x31 comes back as 0xB1, and 0x30 as
// 0xB0.
QByteArray waveform_request(int points, int mode)
{
    QByteArray payload;
    append_be16(payload, uint16_t(points));
    append_be16(payload, 150);
    append_be16(payload, uint16_t(mode));
    append_be16(payload, 0);
    return build_packet(0xFF, 0x31, payload);
}

// Cuts the field at its first NUL. A text that fills the whole width has no NUL and is returned in
// full.
QByteArray text_field(const QByteArray &packet, int offset, int width)
{
    QByteArray field = packet.mid(offset, width);
    const int end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

// Where the samples peak, leaving out the ring-down at the start of the record.
int echo_peak(const QByteArray &samples, int skip)
{
    // The clamp keeps the iterator inside the array. If skip reaches the size, the range is empty
    // and the result is the size itself, not a valid index.
    const auto from = samples.begin() + std::min(skip, int(samples.size()));
    // The comparison has to be unsigned: where char is signed, a sample of 200 would read as -56
    // and lose to one of 10. Among equal peaks the first wins.
    return int(std::max_element(from, samples.end(), [](char a, char b) { return uint8_t(a) < uint8_t(b); })
               - samples.begin());
}

}  // namespace

// Each test builds its own options, sensor and port, so no state passes from one slot to another
// and their order doesn't matter.
class TestSimEcho : public QObject {
    Q_OBJECT

private slots:
    void information_fields();
    void waveform_window_data();
    void waveform_window();
    void time_units_follow_the_family_data();
    void time_units_follow_the_family();
    void target_beyond_the_record_gives_no_echo();
};

void TestSimEcho::information_fields()
{
    sim::Options options;
    options.echo_device.family = 3;
    options.echo_device.subtype = 2;
    options.echo_device.model = "MODEL-X";
    options.echo_device.firmware = "FIRMWARE 1.2.3";
    options.echo_device.hardware = "HW-B";
    options.echo_device.temperature = -55;
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path());

    const QByteArray reply = port.exchange(build_packet(0xFF, 0x30));
    // Checked before the offsets below are used, the last of which reads bytes 77 and 78. On
    // failure the message shows the reply in hex.
    QVERIFY2(reply.size() >= 83, reply.toHex(' ').constData());
    QCOMPARE(int(be16_at(reply, 2)), reply.size());
    QVERIFY(crc16_trailer_ok(reply));
    QCOMPARE(int(byte_at(reply, 6)), 0xB0);
    QCOMPARE(int(byte_at(reply, 23)), 3);
    QCOMPARE(int(byte_at(reply, 24)), 2);
    // The three text fields adjoin: 25 + 16 = 41, 41 + 24 = 65, and the third ends at 73.
    QCOMPARE(text_field(reply, 25, 16), QByteArray("MODEL-X"));
    QCOMPARE(text_field(reply, 41, 24), QByteArray("FIRMWARE 1.2.3"));
    QCOMPARE(text_field(reply, 65, 8), QByteArray("HW-B"));
    // The cast to int16_t restores the sign: -55 travels as 0xFFC9, which would otherwise read as
    // 65481.
    QCOMPARE(int(int16_t(be16_at(reply, 77))), -55);
}

void TestSimEcho::waveform_window_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("first_sample");  // of the record, where the window starts
    QTest::addColumn<int>("end_sample");
    QTest::newRow("auto, 320 points") << 320 << 0 << 320 << 0 << EchoUnit::kRecordSamples;
    QTest::newRow("compressed, 320 points") << 320 << 1 << 320 << 0 << EchoUnit::kRecordSamples;
    QTest::newRow("compressed, 160 points") << 160 << 1 << 160 << 0 << EchoUnit::kRecordSamples;
    // From 1000 up, the mode carries the window's first sample as mode - 1000, and each point is
    // one sample.
    QTest::newRow("maximised, page 0") << 320 << 1000 << 320 << 0 << 320;
    QTest::newRow("maximised, page 1") << 320 << 1000 + 320 << 320 << 320 << 640;
    QTest::newRow("maximised, last page") << 320 << 1000 + 4 * 320 << 320 << 1280 << 1600;
    // A window from 1500 would run to 1820, but the record ends at 1600, so 100 samples come back
    // instead of the 320 asked for.
    QTest::newRow("maximised, past the end") << 320 << 1000 + 1500 << 100 << 1500 << 1600;
}

// Family 2 counts quarter microseconds; samples are 10 us apart. The target at 1000 mm
// echoes after 5831 us, sample 583: on page 1 of the maximised view.
void TestSimEcho::waveform_window()
{
    QFETCH(int, points);
    QFETCH(int, mode);
    QFETCH(int, samples);
    QFETCH(int, first_sample);
    QFETCH(int, end_sample);
    sim::Options options;
    options.distance = 1000;
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path());

    const QByteArray reply = port.exchange(waveform_request(points, mode));
    // 37 bytes stand before the samples and 3 after them, the CRC included.
    QCOMPARE(reply.size(), 40 + samples);
    QCOMPARE(int(be16_at(reply, 2)), 40 + samples);
    QVERIFY(crc16_trailer_ok(reply));
    QCOMPARE(int(byte_at(reply, 6)), 0xB1);
    QCOMPARE(int(be16_at(reply, 9)), 1000);
    QCOMPARE(int(be16_at(reply, 11)), 5831 * 4);
    QCOMPARE(int(be16_at(reply, 13)), int(options.echo_device.gain));
    QVERIFY(be16_at(reply, 15) > 0);                                         // signal quality
    QCOMPARE(int(be16_at(reply, 17)), EchoUnit::kRingDownSamples * 10 * 4);  // blind zone
    QCOMPARE(int(byte_at(reply, 21)), 1);
    QCOMPARE(int(be16_at(reply, 23)), EchoUnit::kRecordSamples * 10 * 4);
    // The window's edges are sent as times, not sample numbers: page 1 runs from 320 * 40 = 12800
    // to 25600.
    QCOMPARE(int(be16_at(reply, 25)), first_sample * 10 * 4);
    QCOMPARE(int(be16_at(reply, 27)), end_sample * 10 * 4);

    // The burst stands where the flight time puts it, in the window's own scale.
    const QByteArray wave = reply.mid(37, samples);
    const double echo_sample = 583.1;
    // The other maximised pages don't contain the echo, so for them the test ends with the header
    // checks.
    if (echo_sample < first_sample || echo_sample >= end_sample)
        return;
    // 1600 samples in 320 points make 5 per point, in 160 points 10; a maximised page has 1. The
    // echo is then expected at point 116, 58 or, on page 1, 263.
    const double per_point = double(end_sample - first_sample) / samples;
    const int expected = int((echo_sample - first_sample) / per_point);
    // Skips twice the ring-down's length. The difference turns negative when the window starts
    // later than that, hence the floor of 0.
    const int ring_down = std::max(0, int((EchoUnit::kRingDownSamples * 2 - first_sample) / per_point));
    // The tolerance is ten samples converted to points, plus one for rounding: 3 points at 5
    // samples each, 11 on a maximised page.
    QVERIFY2(std::abs(echo_peak(wave, ring_down) - expected) <= int(10 / per_point) + 1,
             qPrintable(QStringLiteral("peak at %1, expected %2").arg(echo_peak(wave, ring_down)).arg(expected)));
}

void TestSimEcho::time_units_follow_the_family_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("span");
    QTest::addColumn<int>("flight");
    // The span is the record's 1600 * 10 = 16000 us in the family's unit: 4000 at 4 us, 64000 at a
    // quarter.
    QTest::newRow("family 1: 4 us") << 1 << 4000 << 1458;  // 5831 / 4, rounded
    QTest::newRow("family 2: 1/4 us") << 2 << 64000 << 23324;
    QTest::newRow("family 4: 1/4 us") << 4 << 64000 << 23324;
    QTest::newRow("family 7: 1 us") << 7 << 16000 << 5831;
}

void TestSimEcho::time_units_follow_the_family()
{
    QFETCH(int, family);
    QFETCH(int, span);
    QFETCH(int, flight);
    sim::Options options;
    options.echo_device.family = uint8_t(family);
    // With this subtype the word at offset 17 is not scaled by the family's unit; waveform_window,
    // which keeps the default subtype, expects a time there.
    options.echo_device.subtype = 2;
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path());
    const QByteArray reply = port.exchange(waveform_request(320, 0));
    QCOMPARE(reply.size(), 360);
    QCOMPARE(int(be16_at(reply, 23)), span);
    QCOMPARE(int(be16_at(reply, 27)), span);
    // The distance is left at its default, so the expected flights depend on that default giving
    // 5831 us.
    QCOMPARE(int(be16_at(reply, 11)), flight);
    QCOMPARE(int(be16_at(reply, 17)), 120);  // a side lobe in mV, in every family
}

void TestSimEcho::target_beyond_the_record_gives_no_echo()
{
    sim::Options options;
    // The echo would need four times the 5831 us of 1000 mm, about 23300 us, while the record ends
    // at 16000 us.
    options.distance = 4000;
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path());
    const QByteArray reply = port.exchange(waveform_request(320, 1));
    QCOMPARE(reply.size(), 360);
    // The reply keeps its full length; the missing echo shows in this byte and in the zero
    // distance and flight time.
    QCOMPARE(int(byte_at(reply, 21)), 0);
    QCOMPARE(int(be16_at(reply, 9)), 0);
    QCOMPARE(int(be16_at(reply, 11)), 0);
}

QTEST_GUILESS_MAIN(TestSimEcho)
#include "tst_sim_echo.moc"
