// sensor-cli modbus against the virtual sensor and against libmodbus's own RTU server:
// the register values, late replies that are never another register's, the quiet line
// before each request, the write that succeeds only on its exact echo, and the exit
// codes of an exception, a silent sensor and a wrong echo.
#include "cli_fixture.h"
#include "libmodbus_peer.h"

class TestCliModbus : public QObject {
    Q_OBJECT
private slots:
    void set_then_get_round_trip_data();
    void set_then_get_round_trip();
    void failures_exit_with_their_code_data();
    void failures_exit_with_their_code();
    void late_reply_is_dropped_data();
    void late_reply_is_dropped();
    void late_replies_are_never_another_registers_data();
    void late_replies_are_never_another_registers();
    void next_call_never_takes_the_last_ones_reply();
    void requests_wait_for_a_quiet_line();
    void block_read_and_tries_data();
    void block_read_and_tries();
    void libmodbus_server_is_read_and_written();
};

namespace {

QStringList cli(const QString &action, const QStringList &rest, const QString &port)
{
    return QStringList{QStringLiteral("modbus"), action} + rest + QStringList{QStringLiteral("--port"), port};
}

}  // namespace

void TestCliModbus::set_then_get_round_trip_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");  // the register holds the low 16 bits
    QTest::newRow("77") << "77"
                        << "77";
    QTest::newRow("65535") << "65535"
                           << "65535";
    QTest::newRow("-5") << "-5"
                        << "65531";
    QTest::newRow("hex") << "0x1F"
                         << "31";
}

void TestCliModbus::set_then_get_round_trip()
{
    QFETCH(QString, value);
    QFETCH(QString, stored);
    sim::Options options;
    options.distance = 1234;
    CliFixture f(options);

    const CliRun set = f.run(cli(QStringLiteral("set"), {QStringLiteral("0x0200"), value}, f.port()));
    QCOMPARE(set.exit_code, 0);
    QCOMPARE(set.lines(), QStringList{QStringLiteral("0x0200,") + stored});
    QCOMPARE(f.sensor().register_value(0x0200).value_or(0), uint16_t(stored.toUInt()));

    const CliRun get =
        f.run(cli(QStringLiteral("get"), {QStringLiteral("0x0100..0x0101"), QStringLiteral("512")}, f.port()));
    QCOMPARE(get.exit_code, 0);
    QCOMPARE(get.lines(),
             (QStringList{QStringLiteral("0x0100,1234"), QStringLiteral("0x0101,1234"),
                          QStringLiteral("0x0200,") + stored}));
}

void TestCliModbus::failures_exit_with_their_code_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("reply_address");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    const QStringList write{QStringLiteral("0x0200"), QStringLiteral("9")};
    QTest::newRow("read of a register the sensor lacks")
        << "get" << QStringList{QStringLiteral("0x0100..0x0102")} << false << -1 << 5 << "Modbus exception 2";
    QTest::newRow("write of a read-only register")
        << "set" << QStringList{QStringLiteral("0x0100"), QStringLiteral("9")} << false << -1 << 5
        << "Modbus exception";
    QTest::newRow("silent sensor, read") << "get" << QStringList{QStringLiteral("0x0100")} << true << -1 << 4
                                         << "no reply for 0x0100";
    QTest::newRow("silent sensor, write") << "set" << write << true << -1 << 4 << "no echo of the write to 0x0200";
    // Replies from address 0xFF are taken from any slave, so the engine accepts this echo;
    // its first byte still differs from the request.
    QTest::newRow("echo from another address") << "set" << write << false << 0xFF << 6 << "differs from the write";
}

void TestCliModbus::failures_exit_with_their_code()
{
    QFETCH(QString, action);
    QFETCH(QStringList, args);
    QFETCH(bool, silent);
    QFETCH(int, reply_address);
    QFETCH(int, code);
    QFETCH(QString, says);
    sim::Options options;
    options.silent = silent;
    options.reply_address = reply_address;
    CliFixture f(options);

    const CliRun run =
        f.run(cli(action, args + QStringList{QStringLiteral("--timeout-ms"), QStringLiteral("200")}, f.port()));
    QCOMPARE(run.exit_code, code);
    const QStringList err = QString::fromUtf8(run.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(err.size(), 1);
    QVERIFY2(err.first().contains(says), qPrintable(err.first()));
}

void TestCliModbus::late_reply_is_dropped_data()
{
    QTest::addColumn<int>("delay_ms");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lines");
    // Each register answers with a value of its own, so a reply taken for the next
    // register's shows.
    QTest::newRow("replies within the time-out")
        << 100 << 0 << QStringList{QStringLiteral("0x0100,1111"), QStringLiteral("0x0101,2222")};
    QTest::newRow("replies after the time-out") << 300 << 4 << QStringList();
}

void TestCliModbus::late_reply_is_dropped()
{
    QFETCH(int, delay_ms);
    QFETCH(int, code);
    QFETCH(QStringList, lines);
    sim::Options options;
    options.registers = {{0x0100, 1111, false, false}, {0x0101, 2222, false, false}};
    options.reply_delay_ms = delay_ms;
    CliFixture f(options);

    const CliRun run =
        f.run(cli(QStringLiteral("get"),
                  {QStringLiteral("0x0100..0x0101"), QStringLiteral("--timeout-ms"), QStringLiteral("200")}, f.port()));
    QCOMPARE(run.exit_code, code);
    QCOMPARE(run.lines(), lines);
    if (code != 0)
        QVERIFY2(run.err.contains("no reply for 0x0100 0x0101"), run.err.constData());
}

void TestCliModbus::late_replies_are_never_another_registers_data()
{
    QTest::addColumn<QStringList>("registers");
    QTest::addColumn<int>("usb_batch_ms");
    const QStringList single{QStringLiteral("0x0100"), QStringLiteral("0x0101"), QStringLiteral("0x0200")};
    const QStringList blocks{QStringLiteral("0x0100"), QStringLiteral("0x0200"), QStringLiteral("--count"),
                             QStringLiteral("2")};
    QTest::newRow("one register a request") << single << 0;
    QTest::newRow("one register a request, 16 ms USB batches") << single << 16;
    QTest::newRow("two registers a request") << blocks << 0;
    QTest::newRow("two registers a request, 16 ms USB batches") << blocks << 16;
}

// Sensors that answer every request late, from 0 to 3 time-outs in quarters, and one that
// answers 300 to 380 ms late (a reply each time at another lateness), side by side in one
// call: a value printed is always its own register's, a prompt sensor gives every
// register, and a late one none.
void TestCliModbus::late_replies_are_never_another_registers()
{
    QFETCH(QStringList, registers);
    QFETCH(int, usb_batch_ms);
    constexpr int kTimeoutMs = 100;
    // Time a reply needs beyond its sensor's lateness: the line, a USB batch, the frame.
    constexpr int kLineMs = 30;
    const QMap<QString, QString> values{{QStringLiteral("0x0100"), QStringLiteral("1111")},
                                        {QStringLiteral("0x0101"), QStringLiteral("2222")},
                                        {QStringLiteral("0x0200"), QStringLiteral("3")},
                                        {QStringLiteral("0x0201"), QStringLiteral("4444")}};
    sim::Options options;
    options.registers.clear();
    for (auto it = values.begin(); it != values.end(); ++it)
        options.registers.push_back(
            {uint16_t(it.key().toUInt(nullptr, 16)), uint16_t(it.value().toUInt()), false, false});
    options.usb_batch = {usb_batch_ms, 0};
    QVector<QPair<int, int>> lateness;  // ms, least and most
    for (int quarter = 0; quarter <= 12; ++quarter)
        lateness << qMakePair(kTimeoutMs * quarter / 4, kTimeoutMs * quarter / 4);
    lateness << qMakePair(300, 380);
    CliFixture f(options, 0);
    QStringList args{QStringLiteral("modbus"), QStringLiteral("get")};
    args << registers << QStringLiteral("--timeout-ms") << QString::number(kTimeoutMs);
    for (int i = 0; i < lateness.size(); ++i) {
        sim::Options o = options;
        o.modbus_reply_delay_ms = lateness[i].first;
        o.modbus_reply_delay_max_ms = lateness[i].second;
        f.add_sensor(o);
        args << QStringLiteral("--port") << f.port(i);
    }
    const CliRun run = f.run(args);
    QCOMPARE(run.exit_code, 4);  // the late sensors did not answer in time

    const int wanted = registers.contains(QStringLiteral("--count")) ? 4 : 3;
    QVector<QStringList> printed(lateness.size());
    for (const QString &line : run.lines()) {
        const QStringList fields = line.split(QLatin1Char(','));
        QCOMPARE(fields.size(), 3);  // port, register, value
        int port = -1;
        for (int i = 0; i < lateness.size(); ++i)
            if (fields[0] == f.port(i))
                port = i;
        QVERIFY2(port >= 0, qPrintable(line));
        QVERIFY2(values.value(fields[1]) == fields[2],
                 qPrintable(QStringLiteral("%1 ms late: %2").arg(lateness[port].first).arg(line)));
        printed[port] << fields[1];
    }
    for (int i = 0; i < lateness.size(); ++i) {
        const QString which = QStringLiteral("%1..%2 ms late").arg(lateness[i].first).arg(lateness[i].second);
        if (lateness[i].second + kLineMs <= kTimeoutMs)
            QVERIFY2(printed[i].size() == wanted, qPrintable(which + QStringLiteral(": ") + printed[i].join(' ')));
        if (lateness[i].first >= kTimeoutMs * 5 / 4)
            QVERIFY2(printed[i].isEmpty(), qPrintable(which + QStringLiteral(": ") + printed[i].join(' ')));
    }
}

// A script calls sensor-cli twice on a sensor that answers 300 ms late: the first call,
// with a time-out too short, ends without values; the reply to its last request, still on
// its way, is not taken by the second call for its own first one.
void TestCliModbus::next_call_never_takes_the_last_ones_reply()
{
    sim::Options options;
    options.registers = {{0x0100, 1111, false, false}, {0x0101, 2222, false, false}, {0x0200, 3, true, false}};
    options.modbus_reply_delay_ms = 300;
    CliFixture f(options);
    const QStringList registers{QStringLiteral("0x0100"), QStringLiteral("0x0101"), QStringLiteral("0x0200")};
    const CliRun early =
        f.run(cli(QStringLiteral("get"), registers + QStringList{QStringLiteral("--timeout-ms"), QStringLiteral("100")},
                  f.port()));
    QCOMPARE(early.exit_code, 4);
    QVERIFY2(early.err.contains("no reply for 0x0100 0x0101 0x0200"), early.err.constData());
    QVERIFY2(early.err.contains("dropped a late reply"), early.err.constData());
    QVERIFY(early.lines().isEmpty());
    const CliRun patient =
        f.run(cli(QStringLiteral("get"), registers + QStringList{QStringLiteral("--timeout-ms"), QStringLiteral("500")},
                  f.port()));
    QCOMPARE(patient.exit_code, 0);
    QCOMPARE(patient.lines(),
             (QStringList{QStringLiteral("0x0100,1111"), QStringLiteral("0x0101,2222"), QStringLiteral("0x0200,3")}));
}

// sensor-cli sends each request itself once the last reply is in; at 2400 bit/s, against
// replies whose last byte comes 3 ms late, each request still waits for the line to be
// quiet 3.5 characters (14.6 ms) after that byte.
void TestCliModbus::requests_wait_for_a_quiet_line()
{
    constexpr double kQuietMs = 3.5 * 10 * 1000 / 2400.0;
    constexpr double kStampSlackMs = 2.0;  // the sensor notes a write after the write
    sim::Options options;
    options.reply_split_at = 6;
    options.reply_split_gap_ms = 3;
    CliFixture f(options);
    const CliRun run = f.run(cli(QStringLiteral("get"),
                                 {QStringLiteral("0x0100..0x0101"), QStringLiteral("0x0200"), QStringLiteral("0x0100"),
                                  QStringLiteral("-b"), QStringLiteral("2400")},
                                 f.port()));
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.lines().size(), 4);
    const auto sent = f.sensor().sent_chunks();
    const auto requests = f.sensor().requests();
    QCOMPARE(int(requests.size()), 4);
    for (size_t i = 1; i < requests.size(); ++i) {
        auto last = sent.front().at;
        for (const auto &chunk : sent)
            if (chunk.at <= requests[i].at)
                last = chunk.at;
        const double quiet = std::chrono::duration<double, std::milli>(requests[i].at - last).count();
        QVERIFY2(quiet >= kQuietMs - kStampSlackMs, qPrintable(QStringLiteral("request %1: %2 ms").arg(i).arg(quiet)));
    }
}

void TestCliModbus::block_read_and_tries_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("requests");  // function-3 requests the sensor received
    QTest::addColumn<QStringList>("lines");
    const QStringList three{QStringLiteral("0x0100,1111"), QStringLiteral("0x0101,2222"),
                            QStringLiteral("0x0102,3333")};
    QTest::newRow("three in one request")
        << QStringList{QStringLiteral("0x0100"), QStringLiteral("--count"), QStringLiteral("3")} << 1 << three;
    QTest::newRow("three requests") << QStringList{QStringLiteral("0x0100..0x0102")} << 3 << three;
}

void TestCliModbus::block_read_and_tries()
{
    QFETCH(QStringList, args);
    QFETCH(int, requests);
    QFETCH(QStringList, lines);
    sim::Options options;
    options.registers = {{0x0100, 1111, false, false}, {0x0101, 2222, false, false}, {0x0102, 3333, false, false}};
    CliFixture f(options);
    const CliRun run = f.run(cli(QStringLiteral("get"), args, f.port()));
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.lines(), lines);
    QCOMPARE(f.sensor().request_count(sim::RequestKind::ModbusRead), requests);

    // A silent sensor is asked --tries times for each register, no more.
    f.sensor().set_silent(true);
    f.sensor().clear_logs();
    const CliRun silent = f.run(cli(QStringLiteral("get"),
                                    args
                                        + QStringList{QStringLiteral("--tries"), QStringLiteral("2"),
                                                      QStringLiteral("--timeout-ms"), QStringLiteral("50")},
                                    f.port()));
    QCOMPARE(silent.exit_code, 4);
    QCOMPARE(f.sensor().request_count(sim::RequestKind::ModbusRead), 2 * requests);
}

void TestCliModbus::libmodbus_server_is_read_and_written()
{
    testsupport::LibmodbusPeer peer;
    QString error;
    const QString port = peer.start(&error);
    QVERIFY2(!port.isEmpty(), qPrintable(error));
    peer.set_register(0x0100, 4321);
    peer.set_register(0x0101, 7);
    peer.set_register(0x0200, 1);

    CliFixture f(sim::Options{}, 0);
    const CliRun set = f.run(cli(QStringLiteral("set"), {QStringLiteral("0x0200"), QStringLiteral("77")}, port));
    QCOMPARE(set.exit_code, 0);
    QCOMPARE(peer.register_value(0x0200), uint16_t(77));

    const CliRun get =
        f.run(cli(QStringLiteral("get"), {QStringLiteral("0x0100..0x0101"), QStringLiteral("0x0200")}, port));
    QCOMPARE(get.exit_code, 0);
    QCOMPARE(get.lines(),
             (QStringList{QStringLiteral("0x0100,4321"), QStringLiteral("0x0101,7"), QStringLiteral("0x0200,77")}));
}

QTEST_GUILESS_MAIN(TestCliModbus)
#include "tst_cli_modbus.moc"
