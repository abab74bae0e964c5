// The virtual sensor's streaming: the program's defaults, the moving target, and the
// pause while the sensor is addressed in another protocol. Times are compared only as
// the sensor's own log records them.
#include "sim/sim_cli.h"
#include "sim/sim_console.h"
#include "sim/virtual_sensor.h"
#include "sim_port.h"
#include "test_support.h"

#include <QtTest>

using sim::OutputKind;
using sim::VirtualSensor;
using testsupport::hex;

namespace {

constexpr int kWaitMs = SimPort::kWaitMs;

// Filters the whole log on each call and keeps its order, so the count covers all stream output
// logged so far, not just what is new.
std::vector<VirtualSensor::SentChunk> stream_chunks(const VirtualSensor &sensor)
{
    std::vector<VirtualSensor::SentChunk> chunks;
    for (const auto &chunk : sensor.sent_chunks())
        if (chunk.kind == OutputKind::Stream)
            chunks.push_back(chunk);
    return chunks;
}

// The count is a total. To wait for new frames, a caller adds to the number already logged, as in
// before + 3. Returns false if kWaitMs runs out first.
bool wait_for_stream_chunks(const VirtualSensor &sensor, int count)
{
    return QTest::qWaitFor([&] { return int(stream_chunks(sensor).size()) >= count; }, kWaitMs);
}

// Takes the frame without its CRC and appends it, so the bytes in a test can be changed without
// working out a new one.
QByteArray with_crc(const char *spaced)
{
    QByteArray frame = hex(spaced);
    append_crc16(frame);
    return frame;
}

}  // namespace

// The first two tests only parse arguments and need no sensor; the others each start their own, so
// nothing carries over between slots.
class TestSimStream : public QObject {
    Q_OBJECT

private slots:
    void program_defaults_stream_a_moving_target();
    void new_options_on_the_command_line();
    void moving_target_walks_a_triangle();
    void trigger_answers_follow_the_moving_target();
    void addressed_sensor_pauses_its_stream_data();
    void addressed_sensor_pauses_its_stream();
    void trigger_does_not_pause_the_stream();
    void console_switches_motion_and_reports_the_line();
};

void TestSimStream::program_defaults_stream_a_moving_target()
{
    // An empty argument list yields the program's defaults, which differ from those of a bare
    // Options: a period of 100 ms against 0, for example.
    const sim::CliResult result = sim::parse_command_line({});
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.options.stream_period_ms, 100);
    QVERIFY(result.options.motion);
    QCOMPARE(result.options.stream_pause_ms, 2000);

    // The first switch takes no value, so the argument after it must be read as the next option. A
    // period of 0 has to be accepted as a setting.
    const sim::CliResult still = sim::parse_command_line({"--no-motion", "--stream-ms", "0"});
    QVERIFY(!still.options.motion);
    QCOMPARE(still.options.stream_period_ms, 0);

    // A bare Options, as tests build it, stays quiet and still.
    const sim::Options bare;
    QCOMPARE(bare.stream_period_ms, 0);
    QVERIFY(!bare.motion);
    QCOMPARE(bare.stream_pause_ms, 0);
}

void TestSimStream::new_options_on_the_command_line()
{
    // The numbers all differ, so a value stored in the wrong field fails a check below. The -40
    // must be read as the value of the temperature option despite its leading dash.
    const QStringList args = {"--motion-range",
                              "200,300",
                              "--motion-step",
                              "7",
                              "--stream-pause-ms",
                              "500",
                              "--line-rate",
                              "19200",
                              "--line-time",
                              "--boot-status",
                              "17",
                              "--boot-version",
                              "B 2.0",
                              "--image-out",
                              "/tmp/x.bin",
                              "--drop-packet",
                              "3",
                              "--error-packet",
                              "4",
                              "--silent-after-packet",
                              "5",
                              "--vanish-after-packet",
                              "6",
                              "--family",
                              "1",
                              "--subtype",
                              "2",
                              "--model",
                              "M1",
                              "--firmware",
                              "F1",
                              "--hardware",
                              "H1",
                              "--temperature",
                              "-40",
                              "--gain",
                              "9"};
    const sim::CliResult result = sim::parse_command_line(args);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    const sim::Options &o = result.options;
    QCOMPARE(int(o.motion_low), 200);
    QCOMPARE(int(o.motion_high), 300);
    QCOMPARE(o.motion_step, 7);
    QCOMPARE(o.stream_pause_ms, 500);
    QCOMPARE(o.line_rate, 19200);
    QVERIFY(o.line_time);
    QCOMPARE(int(o.boot.handshake_status), 17);
    QCOMPARE(o.boot.version, QByteArray("B 2.0"));
    QCOMPARE(o.boot.image_path, QStringLiteral("/tmp/x.bin"));
    QCOMPARE(o.boot.drop_packet, 3);
    QCOMPARE(o.boot.error_packet, 4);
    QCOMPARE(o.boot.silent_after, 5);
    QCOMPARE(o.boot.vanish_after, 6);
    QCOMPARE(int(o.echo_device.family), 1);
    QCOMPARE(int(o.echo_device.subtype), 2);
    QCOMPARE(o.echo_device.model, QByteArray("M1"));
    QCOMPARE(o.echo_device.firmware, QByteArray("F1"));
    QCOMPARE(o.echo_device.hardware, QByteArray("H1"));
    QCOMPARE(o.echo_device.temperature, -40);
    QCOMPARE(int(o.echo_device.gain), 9);

    // A range whose low end is above its high end is an error, and so is a status of 256, one more
    // than a byte holds.
    QVERIFY(!sim::parse_command_line({"--motion-range", "300,200"}).error.isEmpty());
    QVERIFY(!sim::parse_command_line({"--boot-status", "256"}).error.isEmpty());
    for (const char *name : {"--image-out", "--drop-packet", "--family", "--line-time", "--no-motion"})
        QVERIFY2(sim::command_line_help().contains(QLatin1String(name)), name);
}

void TestSimStream::moving_target_walks_a_triangle()
{
    sim::Options options;
    options.stream_period_ms = 10;
    options.motion = true;
    options.motion_low = 990;
    options.motion_high = 1010;
    options.motion_step = 5;
    options.distance = 1000;
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path());

    // Frames before the port was opened went nowhere, so the walk is joined midway:
    // steps of 5, inside the range, turning only at its ends.
    constexpr int kFrames = 12;
    // A frame is four bytes, so twelve frames are 48 bytes. The loop below cuts them at multiples
    // of four, which works only if the read began on a frame boundary; the 0xFF check would show a
    // shift.
    const QByteArray bytes = port.read(4 * kFrames);
    QCOMPARE(bytes.size(), 4 * kFrames);
    QList<int> readings;
    for (int i = 0; i < kFrames; ++i) {
        const QByteArray frame = bytes.mid(4 * i, 4);
        QCOMPARE(int(byte_at(frame, 0)), 0xFF);
        // The last byte is the low byte of the sum of the three before it: 1000 goes out as FF 03
        // E8 EA.
        QCOMPARE(byte_at(frame, 3), byte_sum(frame.constData(), 3));
        readings << be16_at(frame, 1);
    }
    int turns = 0;
    for (int i = 1; i < kFrames; ++i) {
        QVERIFY2(readings[i] >= 990 && readings[i] <= 1010, qPrintable(QString::number(readings[i])));
        // A lost frame would show as a difference of 10 or 0, and a repeated one as 0.
        QCOMPARE(std::abs(readings[i] - readings[i - 1]), 5);
        // Telling a turn takes two differences, hence i >= 2. When they disagree, the reading
        // between them, i - 1, is the turning point and must be an end of the range.
        if (i >= 2 && (readings[i] - readings[i - 1]) != (readings[i - 1] - readings[i - 2])) {
            ++turns;
            QVERIFY(readings[i - 1] == 990 || readings[i - 1] == 1010);
        }
    }
    // Twelve frames give eleven steps. Even if the first one starts a new leg, the walk turns
    // after steps 4 and 8.
    QVERIFY(turns >= 2);  // four steps a leg: twelve frames turn at least twice
}

void TestSimStream::trigger_answers_follow_the_moving_target()
{
    sim::Options options;
    // The stream period stays 0, so no frames are streamed and the four answers are the only
    // readings taken.
    options.motion = true;
    options.motion_low = 100;
    options.motion_high = 200;
    options.motion_step = 50;
    options.distance = 100;
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path());
    QList<int> readings;
    // Each answer is read before the next trigger goes out, so readings and triggers pair up one
    // to one.
    for (int i = 0; i < 4; ++i) {
        QVERIFY(port.send(hex("FF")));
        readings << be16_at(port.read(4), 1);
    }
    // The first answer is the starting distance, before any step. The walk then goes up by 50,
    // reaches 200 and turns back to 150.
    QCOMPARE(readings, (QList<int>{100, 150, 200, 150}));
    // The sensor reports the distance it answered last, 150, and not the next one in the walk,
    // 100.
    QCOMPARE(int(sensor.current_distance()), 150);
}

void TestSimStream::addressed_sensor_pauses_its_stream_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("reply_size");
    // Seven bytes: address, function, byte count, one 16-bit register and the CRC.
    QTest::newRow("modbus read") << hex("01 03 01 00 00 01 85 F6") << 7;
    QTest::newRow("orvek") << hex("55 AA 01 01 01") << 7;
    QTest::newRow("switch threshold") << hex("FB 05 03 E8 EB") << 6;
    // The size is 34 fixed bytes plus the default version text, so the row still fits if that text
    // changes length.
    QTest::newRow("version packet") << build_packet(1, 0x04) << 34 + sim::BootloaderOptions{}.version.size();
    QTest::newRow("waveform information") << build_packet(0xFF, 0x30) << 85;
}

// No frame leaves between the request and the end of the pause; after it the stream
// comes back by itself.
void TestSimStream::addressed_sensor_pauses_its_stream()
{
    QFETCH(QByteArray, request);
    QFETCH(int, reply_size);
    constexpr int kPauseMs = 300;
    sim::Options options;
    options.stream_period_ms = 20;
    // The pause covers 15 stream periods, so a sensor that ignored it would log frames well inside
    // the window.
    options.stream_pause_ms = kPauseMs;
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path());
    // The stream has to be running before the request; otherwise silence afterwards would prove
    // nothing.
    QVERIFY(wait_for_stream_chunks(sensor, 3));

    QVERIFY(port.send(request));
    QVERIFY(QTest::qWaitFor([&] { return sensor.requests().size() == 1; }, kWaitMs));
    // The sensor's own time for the request starts the pause, so delays on the test's side don't
    // count.
    const auto asked = sensor.requests().front().at;
    // Counted after the request was logged. Waiting for three more frames makes sure the log
    // reaches past the pause before it is judged.
    const size_t before = stream_chunks(sensor).size();
    QVERIFY(wait_for_stream_chunks(sensor, int(before) + 3));

    int replies = 0;
    for (const auto &chunk : sensor.sent_chunks()) {
        if (chunk.kind == OutputKind::Reply) {
            ++replies;
            QCOMPARE(chunk.bytes.size(), reply_size);
        } else if (chunk.at > asked) {
            QVERIFY2(chunk.at >= asked + std::chrono::milliseconds(kPauseMs), "a frame left during the pause");
        }
    }
    QCOMPARE(replies, 1);
}

void TestSimStream::trigger_does_not_pause_the_stream()
{
    sim::Options options;
    options.stream_period_ms = 20;
    options.stream_pause_ms = 3600000;  // an hour: a pause would stop the test's stream
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path());
    QVERIFY(wait_for_stream_chunks(sensor, 2));
    QVERIFY(port.send(hex("FF")));
    QVERIFY(port.send(hex("12 34")));  // noise is no request either
    // Three bytes in all: the trigger and the two of noise. Counting frames before they arrived
    // could miss a pause they caused.
    QVERIFY(sensor.wait_for_received(3, kWaitMs));
    const size_t before = stream_chunks(sensor).size();
    QVERIFY(wait_for_stream_chunks(sensor, int(before) + 3));
    // The noise bytes must not count as triggers.
    QCOMPARE(sensor.trigger_count(), 1);

    // A real request does stop it.
    QVERIFY(port.send(with_crc("01 03 01 00 00 01")));
    QVERIFY(sensor.wait_for_requests(sim::RequestKind::ModbusRead, 1, kWaitMs));
    // The log is read only once the request is recorded and the sensor is idle, so that a frame
    // sent after the request has had time to show up.
    QVERIFY(sensor.wait_until_idle(kWaitMs));
    const auto asked = sensor.requests().back().at;
    // With a pause of an hour, no stream frame may carry the request's time or a later one.
    for (const auto &chunk : stream_chunks(sensor))
        QVERIFY(chunk.at < asked);
}

void TestSimStream::console_switches_motion_and_reports_the_line()
{
    sim::Options options;
    options.motion = true;
    options.line_rate = 19200;
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    QString output;
    // The command goes straight to the console function, without a port. A switch that succeeds
    // prints nothing and lets the console go on.
    QCOMPARE(sim::run_console_command(sensor, QStringLiteral("motion off"), &output), sim::ConsoleAction::Continue);
    QVERIFY(output.isEmpty());
    QVERIFY(!sensor.options().motion);
    sim::run_console_command(sensor, QStringLiteral("motion on"), &output);
    QVERIFY(sensor.options().motion);
    sim::run_console_command(sensor, QStringLiteral("status"), &output);
    // The same string is passed to each command, so the checks look for a part of it and hold
    // whether the text is replaced or appended.
    QVERIFY2(output.contains(QStringLiteral("listening at 19200")), qPrintable(output));
    // No upgrade packet was sent in this test, so the packet number is still 0.
    QVERIFY2(output.contains(QStringLiteral("next packet 0")), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestSimStream)
#include "tst_sim_stream.moc"
