// sensor-cli read and ports against virtual sensors: the CSV lines, several ports at
// once, and the honest exit codes of a missing port, a silent sensor and Ctrl-C.
#include "cli_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>
#include <csignal>

class TestCliRead : public QObject {
    Q_OBJECT
private slots:
    void prints_readings_as_csv_data();
    void prints_readings_as_csv();
    void prints_statistics_at_the_end_data();
    void prints_statistics_at_the_end();
    void reads_several_ports_at_once();
    void lists_the_ports_the_window_offers();
    void failures_exit_with_their_code_data();
    void failures_exit_with_their_code();
    void ctrl_c_closes_the_port_and_says_interrupted();
    void relative_port_path_is_taken_from_the_current_folder();
};

void TestCliRead::prints_readings_as_csv_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("four");
    QTest::addColumn<int>("stream_ms");
    QTest::addColumn<QString>("readings");
    QTest::newRow("auto, the sensor streams") << "auto" << false << 50 << "1234";
    QTest::newRow("trigger every 100 ms") << "trigger" << false << 0 << "1234";
    QTest::newRow("orvek request") << "orvek" << false << 0 << "1234";
    QTest::newRow("four channels, streamed") << "four-auto" << true << 50 << "1000,2000,3000,4000";
    QTest::newRow("four channels, triggered") << "four-trigger" << true << 0 << "1000,2000,3000,4000";
}

void TestCliRead::prints_readings_as_csv()
{
    QFETCH(QString, mode);
    QFETCH(bool, four);
    QFETCH(int, stream_ms);
    QFETCH(QString, readings);
    sim::Options options;
    options.distance = 1234;
    options.four_channel = four;
    options.stream_period_ms = stream_ms;
    CliFixture f(options);

    const CliRun run =
        f.run({QStringLiteral("read"), QStringLiteral("--port"), f.port(), QStringLiteral("--mode"), mode,
               QStringLiteral("--count"), QStringLiteral("5"), QStringLiteral("--period-ms"), QStringLiteral("100")});
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QStringList lines = run.lines();
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.takeFirst(),
             four ? QStringLiteral("time_s,channel1,channel2,channel3,channel4") : QStringLiteral("time_s,channel1"));
    const QRegularExpression csv(QStringLiteral("^(\\d+\\.\\d{3}),") + readings + QLatin1Char('$'));
    double previous = -1.0;
    for (const QString &line : lines) {
        const auto match = csv.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        QVERIFY2(match.captured(1).toDouble() >= previous, "times never go back");
        previous = match.captured(1).toDouble();
    }
}

void TestCliRead::prints_statistics_at_the_end_data()
{
    QTest::addColumn<bool>("four");
    QTest::addColumn<bool>("corrupt");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("tail");  // the last lines, as regular expressions
    QTest::newRow("one channel") << false << false << false << 0
                                 << QStringList{"count,5",        "rate_hz,[0-9]+\\.[0-9]{2}",
                                                "min,1234",       "max,1234",
                                                "mean,1234\\.00", "sd,0\\.00",
                                                "failed,0",       "failed_percent,0\\.00"};
    QTest::newRow("four channels: a value per channel") << true << false << false << 0
                                                        << QStringList{"count,5",
                                                                       "rate_hz,[0-9.]+",
                                                                       "min,1000,2000,3000,4000",
                                                                       "max,1000,2000,3000,4000",
                                                                       "mean,1000\\.00,2000\\.00,3000\\.00,4000\\.00",
                                                                       "sd,0\\.00,0\\.00,0\\.00,0\\.00",
                                                                       "failed,0",
                                                                       "failed_percent,0\\.00"};
    // Every frame fails its check: no reading, and the failed frames are counted.
    QTest::newRow("every checksum wrong") << false << true << false << 4
                                          << QStringList{"count,0",
                                                         "rate_hz,0\\.00",
                                                         "min,0",
                                                         "max,0",
                                                         "mean,0\\.00",
                                                         "sd,0\\.00",
                                                         "failed,[1-9][0-9]*",
                                                         "failed_percent,100\\.00"};
    QTest::newRow("json: one event")
        << false << false << true << 0
        << QStringList{
               "\\{\"count\":5,\"event\":\"stats\",\"failed\":0,\"failed_percent\":0,\"max\":\\[1234\\],"
               "\"mean\":\\[1234\\],\"min\":\\[1234\\],\"port\":\"[^\"]+\",\"rate_hz\":[0-9.e-]+,\"sd\":\\[0\\]\\}",
               ".*\"event\":\"result\".*", ".*\"event\":\"summary\".*"};
}

void TestCliRead::prints_statistics_at_the_end()
{
    QFETCH(bool, four);
    QFETCH(bool, corrupt);
    QFETCH(bool, json);
    QFETCH(int, code);
    QFETCH(QStringList, tail);
    sim::Options options;
    options.distance = 1234;
    options.four_channel = four;
    options.stream_period_ms = 50;
    options.corrupt_checksum = corrupt;
    CliFixture f(options);

    QStringList arguments{QStringLiteral("read"),
                          QStringLiteral("-p"),
                          f.port(),
                          QStringLiteral("--count"),
                          QStringLiteral("5"),
                          QStringLiteral("--stats"),
                          QStringLiteral("--mode"),
                          four ? QStringLiteral("four-auto") : QStringLiteral("auto")};
    if (json)
        arguments << QStringLiteral("--json");
    const CliRun run = f.run(arguments);
    QCOMPARE(run.exit_code, code);
    const QStringList lines = run.lines();
    QVERIFY2(lines.size() >= tail.size(), run.out.constData());
    const QStringList last = lines.mid(lines.size() - tail.size());
    for (int i = 0; i < tail.size(); ++i)
        QVERIFY2(QRegularExpression(QStringLiteral("^(?:") + tail[i] + QStringLiteral(")$")).match(last[i]).hasMatch(),
                 qPrintable(last[i] + QStringLiteral(" does not match ") + tail[i]));
}

void TestCliRead::reads_several_ports_at_once()
{
    sim::Options options;
    options.stream_period_ms = 50;
    CliFixture f(options, 2);
    f.sensor(0).set_distance(700);
    f.sensor(1).set_distance(2500);

    const CliRun run = f.run({QStringLiteral("read"), QStringLiteral("--port"), f.port(0), QStringLiteral("--port"),
                              f.port(1), QStringLiteral("--count"), QStringLiteral("3")});
    QCOMPARE(run.exit_code, 0);
    const QStringList lines = run.lines();
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines.first(), QStringLiteral("port,time_s,channel1"));
    QCOMPARE(lines
                 .filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(f.port(0))
                                            + QStringLiteral(",[0-9.]+,700$")))
                 .size(),
             3);
    QCOMPARE(lines
                 .filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(f.port(1))
                                            + QStringLiteral(",[0-9.]+,2500$")))
                 .size(),
             3);
}

void TestCliRead::lists_the_ports_the_window_offers()
{
    CliFixture f;
    qputenv("SENSOR_ASSISTANT_EXTRA_PORTS", f.port().toLocal8Bit());
    const CliRun run = f.run({QStringLiteral("ports")});
    qunsetenv("SENSOR_ASSISTANT_EXTRA_PORTS");
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.lines().contains(f.port()), run.out.constData());
}

void TestCliRead::failures_exit_with_their_code_data()
{
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("port that does not exist") << "missing" << 3 << "cannot open the port: no such device";
    QTest::newRow("port held by another program") << "held" << 3 << "cannot open the port: in use by another program";
    QTest::newRow("a regular file") << "file" << 3 << "cannot open the port: not a serial device";
    QTest::newRow("a folder") << "folder" << 3 << "cannot open the port: not a serial device";
    QTest::newRow("silent sensor") << "silent" << 4 << "no reading";
    // Found before the port opens: the message names no port.
    QTest::newRow("period below the line's floor") << "floor" << 2 << "--period-ms must be at least";
}

void TestCliRead::failures_exit_with_their_code()
{
    QFETCH(QString, case_name);
    QFETCH(int, code);
    QFETCH(QString, says);
    sim::Options options;
    options.silent = case_name == QLatin1String("silent");
    CliFixture f(options);
    QString port = f.port();
    if (case_name == QLatin1String("missing"))
        port = f.dir.path() + QStringLiteral("/gone");
    if (case_name == QLatin1String("folder"))
        port = f.dir.path();
    if (case_name == QLatin1String("file")) {
        port = f.dir.path() + QStringLiteral("/plain.txt");
        QFile file(port);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The virtual sensor's other user, another program, holds the port.
    QSerialPort holder(f.port());
    if (case_name == QLatin1String("held"))
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    const QString period = case_name == QLatin1String("floor") ? QStringLiteral("5") : QStringLiteral("100");

    const CliRun run = f.run({QStringLiteral("read"), QStringLiteral("--port"), port, QStringLiteral("--mode"),
                              QStringLiteral("trigger"), QStringLiteral("--period-ms"), period,
                              QStringLiteral("--count"), QStringLiteral("1")});
    QCOMPARE(run.exit_code, code);
    QVERIFY(run.out.isEmpty());
    const QStringList err = QString::fromUtf8(run.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(err.size(), 1);
    const QString from = code == 2 ? QString() : port + QLatin1String(": ");
    QVERIFY2(err.first().startsWith(QLatin1String("sensor-cli: ") + from), qPrintable(err.first()));
    QVERIFY2(err.first().contains(says), qPrintable(err.first()));
    if (case_name == QLatin1String("floor") || case_name == QLatin1String("held"))
        QCOMPARE(f.sensor().received_count(), qint64(0));
    QVERIFY2(!err.first().contains(QStringLiteral("dialout")), qPrintable(err.first()));
}

void TestCliRead::ctrl_c_closes_the_port_and_says_interrupted()
{
    sim::Options options;
    options.stream_period_ms = 50;
    CliFixture f(options);
    auto process = f.launch({QStringLiteral("read"), QStringLiteral("--port"), f.port()});
    QTRY_VERIFY_WITH_TIMEOUT(process->canReadLine(), 10000);
    QVERIFY(f.sensor().peer_present());
    ::kill(pid_t(process->processId()), SIGINT);
    const CliRun run = CliFixture::wait(*process, 10000);
    QCOMPARE(run.exit_code, 6);
    QVERIFY2(run.err.contains("interrupted"), run.err.constData());
    QVERIFY(f.sensor().wait_for_peer(false, 5000));
}

void TestCliRead::relative_port_path_is_taken_from_the_current_folder()
{
    CliFixture f;
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("run")));
    QVERIFY(QFile::link(f.port(), f.dir.path() + QStringLiteral("/run/t1")));
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(f.dir.path());
    process->start(QStringLiteral(SENSOR_CLI_PATH),
                   {QStringLiteral("read"), QStringLiteral("-p"), QStringLiteral("run/t1"), QStringLiteral("--mode"),
                    QStringLiteral("trigger"), QStringLiteral("--period-ms"), QStringLiteral("100"),
                    QStringLiteral("--count"), QStringLiteral("2")});
    QVERIFY(process->waitForStarted(5000));
    const CliRun run = CliFixture::wait(*process);
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.lines().size(), 3);  // the header and two readings
}

QTEST_GUILESS_MAIN(TestCliRead)
#include "tst_cli_read.moc"
