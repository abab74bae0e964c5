// sensor-cli behind a USB serial adapter: the virtual sensor's bytes come off the line at
// 9600 bit/s and reach the program in batches every 16 ms, so replies arrive in pieces.
// Every subcommand still gets each reply whole, the first time it is asked for.
#include "cli_fixture.h"
#include "protocols/framed_packet.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// Runs sensor-cli subcommands against a virtual sensor whose output is batched, then checks both
// what the program printed and which requests the sensor recorded. Each test takes its options
// from behind_adapter(), hands them to a CliFixture and builds its command line with args(), which
// adds the fixture's port. The recorded requests matter as much as the output: a reply that was
// cut up and given up on would be asked for again, and requests() shows that repeat even when the
// final result is right.
sim::Options behind_adapter()
{
    sim::Options options;
    options.usb_batch = {16, 0};
    // The tests expect this number again in the readings, in registers 0x0100 and 0x0101 and in
    // the wave summary, so they change together.
    options.distance = 1234;
    return options;
}

QStringList args(const char *text, const QString &port)
{
    // Splits at every single space and keeps empty parts, so the words need exactly one space
    // between them and no argument, a file path included, may contain one.
    return QString::fromLatin1(text).split(QLatin1Char(' ')) + QStringList{QStringLiteral("--port"), port};
}

// Counts over the sensor's whole life, so two runs on one fixture add up. A negative command
// counts the kind alone and leaves the bytes unindexed; a real command suits only requests long
// enough to reach kPacketCommandOffset.
int requests(const sim::VirtualSensor &sensor, sim::RequestKind kind, int command = -1)
{
    int n = 0;
    for (const auto &request : sensor.requests())
        if (request.kind == kind && (command < 0 || uint8_t(request.bytes[kPacketCommandOffset]) == command))
            ++n;
    return n;
}

}  // namespace

class TestCliUsbAdapter : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void modbus_get_and_set();
    void switch_and_frequency();
    void flash_data();
    void flash();
    void wave();
};

void TestCliUsbAdapter::read_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("four");
    QTest::addColumn<int>("stream_ms");
    QTest::addColumn<QString>("readings");
    // 37 ms is no multiple of 16 (two batches and 5 ms over), so successive readings fall at
    // different points of a batch.
    QTest::newRow("streamed") << "read --mode auto --count 10" << false << 37 << "1234";
    QTest::newRow("triggered, four channels")
        << "read --mode four-trigger --count 10 --period-ms 50" << true << 0 << "1000,2000,3000,4000";
    QTest::newRow("orvek") << "read --mode orvek --count 10 --period-ms 50" << false << 0 << "1234";
}

void TestCliUsbAdapter::read()
{
    QFETCH(QString, command);
    QFETCH(bool, four);
    QFETCH(int, stream_ms);
    QFETCH(QString, readings);
    sim::Options options = behind_adapter();
    options.four_channel = four;
    options.stream_period_ms = stream_ms;
    CliFixture f(options);
    const CliRun run = f.run(args(command.toLatin1().constData(), f.port()));
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QStringList lines = run.lines();
    // The header and the ten readings of --count 10. takeFirst() below removes the header, which
    // leaves ten.
    QCOMPARE(lines.size(), 11);
    QCOMPARE(lines.takeFirst(),
             four ? QStringLiteral("time_s,channel1,channel2,channel3,channel4") : QStringLiteral("time_s,channel1"));
    // Anchored at both ends, so a line mixing digits of two replies, or with a channel missing,
    // does not match.
    const QRegularExpression csv(QStringLiteral("^\\d+\\.\\d{3},") + readings + QLatin1Char('$'));
    for (const QString &line : lines)
        QVERIFY2(csv.match(line).hasMatch(), qPrintable(line));
    // Each request's reply was taken (one request may still have been on its way at the end).
    const int asked = requests(f.sensor(), sim::RequestKind::Trigger) + requests(f.sensor(), sim::RequestKind::Orvek);
    // Ten readings allow at most eleven requests; a twelfth means one of them yielded no reading.
    QVERIFY2(asked <= lines.size() + 1, qPrintable(QString::number(asked)));
}

void TestCliUsbAdapter::modbus_get_and_set()
{
    CliFixture f(behind_adapter());
    // A long time-out: a machine too busy to read a reply in 500 ms would ask again.
    const CliRun set = f.run(args("modbus set 0x0200 5 --timeout-ms 5000", f.port()));
    QCOMPARE(set.exit_code, 0);
    QCOMPARE(set.lines(), QStringList{QStringLiteral("0x0200,5")});
    QCOMPARE(requests(f.sensor(), sim::RequestKind::ModbusWrite), 1);

    // The same fixture is still running, so this reads back the 5 that the first command wrote.
    const CliRun get = f.run(args("modbus get 0x0100..0x0101 0x0200 --timeout-ms 5000", f.port()));
    QCOMPARE(get.exit_code, 0);
    QCOMPARE(get.lines(),
             (QStringList{QStringLiteral("0x0100,1234"), QStringLiteral("0x0101,1234"), QStringLiteral("0x0200,5")}));
    // One read per register: two from the range and one for 0x0200. A repeated request would make
    // it four.
    QCOMPARE(requests(f.sensor(), sim::RequestKind::ModbusRead), 3);
}

void TestCliUsbAdapter::switch_and_frequency()
{
    sim::Options options = behind_adapter();
    options.default_frequency = 500;
    options.auto_frequency = 425;
    CliFixture f(options);
    const CliRun switched = f.run(args("switch --threshold 1500 --polarity low", f.port()));
    QCOMPARE(switched.exit_code, 0);
    QCOMPARE(switched.lines(), (QStringList{QStringLiteral("threshold,1500"), QStringLiteral("polarity,low")}));
    // Asks the sensor itself, since the printed lines alone would not prove that the settings
    // arrived.
    QCOMPARE(f.sensor().switch_threshold(), 1500);
    QCOMPARE(f.sensor().switch_polarity(), 0);

    const CliRun selected = f.run(args("freq auto", f.port()));
    QCOMPARE(selected.exit_code, 0);
    QCOMPARE(selected.lines(), QStringList{QStringLiteral("4.25M  success 10  fail 0")});
    QCOMPARE(f.sensor().current_frequency(), uint16_t(425));
    // The automatic request once, then a query per progress reply and one for the end.
    QCOMPARE(requests(f.sensor(), sim::RequestKind::Packet), 1 + options.auto_steps);
}

void TestCliUsbAdapter::flash_data()
{
    // Appended straight after the file name, so a non-empty value brings its own leading space.
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("speed_requests");
    QTest::newRow("at 9600 bit/s") << "" << 0;
    QTest::newRow("raised to 115200 bit/s") << " --speed high" << 1;
}

// 64 KiB in 1024-byte packets, each acknowledged the first time.
void TestCliUsbAdapter::flash()
{
    QFETCH(QString, options);
    QFETCH(int, speed_requests);
    CliFixture f(behind_adapter());
    QByteArray image(64 * 1024, '\0');
    // The fixed seed gives the same image in each run, so a failure can be repeated.
    QRandomGenerator generator{7};
    for (char &c : image)
        c = char(generator.bounded(256));
    QFile file(f.dir.path() + QStringLiteral("/firmware.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
    // Closing flushes QFile's buffer; the program must find all 65536 bytes on disk.
    file.close();
    const CliRun run = f.run(args(("flash " + file.fileName() + options).toLatin1().constData(), f.port()));
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(f.sensor().bootloader_image(), image);
    QCOMPARE(requests(f.sensor(), sim::RequestKind::Packet, packet_cmd::download_handshake), 1);
    QCOMPARE(requests(f.sensor(), sim::RequestKind::Packet, packet_cmd::baud_by_index), speed_requests);
    // 65536 / 1024 = 64, so one packet sent twice would already fail here.
    QCOMPARE(requests(f.sensor(), sim::RequestKind::Packet, packet_cmd::firmware_data), 64);
}

void TestCliUsbAdapter::wave()
{
    CliFixture f(behind_adapter());
    const QString csv = f.dir.path() + QStringLiteral("/echo.csv");
    const CliRun run = f.run(args(("wave --csv " + csv).toLatin1().constData(), f.port()));
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(run.lines(), QStringList{QStringLiteral("KS-US40: distance 1234mm, 320 samples -> ") + csv});
    // One information request and one waveform request: neither reply needed a second try.
    QCOMPARE(requests(f.sensor(), sim::RequestKind::Packet, packet_cmd::echo_information), 1);
    QCOMPARE(requests(f.sensor(), sim::RequestKind::Packet, packet_cmd::waveform_data), 1);
}

QTEST_GUILESS_MAIN(TestCliUsbAdapter)
#include "tst_cli_usb_adapter.moc"
