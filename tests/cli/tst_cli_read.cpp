// sensor-cli read and ports against virtual sensors: the CSV lines, several ports at
// once, and the honest exit codes of a missing port, a silent sensor and Ctrl-C.
#include "cli_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>
#include <csignal>

// Starts sensor-cli as a separate process against one or two virtual sensors and checks its
// output, its exit code and, where it matters, what the sensor saw of it. Runs that end by
// themselves go through the fixture's run; those that must be signalled or watched are launched,
// observed without consuming their output, and then waited for. The numbers a test expects are set
// on the sensor beforehand, while times and rates, which vary between runs, are matched by
// pattern. Environment variables are the one state shared between tests and must be restored.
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
    void interrupt_ends_the_read_data();
    void interrupt_ends_the_read();
    void one_device_under_two_names_opens_once_data();
    void one_device_under_two_names_opens_once();
    void relative_port_path_is_taken_from_the_current_folder();
};

void TestCliRead::prints_readings_as_csv_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("four");
    // Non-zero only where the sensor has to send by itself; the other modes ask for each reading.
    QTest::addColumn<int>("stream_ms");
    // The text after the time stamp in every line. It is inserted into a regular expression
    // unescaped, so it may hold only digits and commas.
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
    // The header and the five readings asked for.
    QCOMPARE(lines.size(), 6);
    // Taking the header off the list leaves only readings for the loop below.
    QCOMPARE(lines.takeFirst(),
             four ? QStringLiteral("time_s,channel1,channel2,channel3,channel4") : QStringLiteral("time_s,channel1"));
    // The time needs exactly three decimals: "0.105,1234" matches, "0.1,1234" does not. The
    // anchors rule out extra columns.
    const QRegularExpression csv(QStringLiteral("^(\\d+\\.\\d{3}),") + readings + QLatin1Char('$'));
    // Below any time the pattern can match, as it allows no sign, so the first line always passes
    // the comparison.
    double previous = -1.0;
    for (const QString &line : lines) {
        const auto match = csv.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        // Equal times are allowed, since two readings within one millisecond print the same three
        // decimals.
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
    // Five equal readings make min, max and mean the same and the deviation 0. Only the rate
    // depends on timing, so only its form is checked.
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
    // Per-channel values are arrays even for a single channel, and the pattern fixes the order of
    // the keys. The rate may be printed with an exponent, hence the e and the minus in its
    // character class. The result and summary events must follow the statistics in this order.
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
    // Must come before the slice: with fewer lines than expected the start index would be negative
    // and last[i] could run past the end.
    QVERIFY2(lines.size() >= tail.size(), run.out.constData());
    // With 14 lines and a tail of 8 the slice starts at index 6, so whatever was printed before
    // the statistics is ignored.
    const QStringList last = lines.mid(lines.size() - tail.size());
    // The group keeps both anchors around the whole expression, even if a row were to use an
    // alternative with "|".
    for (int i = 0; i < tail.size(); ++i)
        QVERIFY2(QRegularExpression(QStringLiteral("^(?:") + tail[i] + QStringLiteral(")$")).match(last[i]).hasMatch(),
                 qPrintable(last[i] + QStringLiteral(" does not match ") + tail[i]));
}

void TestCliRead::reads_several_ports_at_once()
{
    sim::Options options;
    options.stream_period_ms = 50;
    CliFixture f(options, 2);
    // Two different distances, so that a reading printed under the wrong port is noticed.
    f.sensor(0).set_distance(700);
    f.sensor(1).set_distance(2500);

    const CliRun run = f.run({QStringLiteral("read"), QStringLiteral("--port"), f.port(0), QStringLiteral("--port"),
                              f.port(1), QStringLiteral("--count"), QStringLiteral("3")});
    QCOMPARE(run.exit_code, 0);
    const QStringList lines = run.lines();
    // --count applies to each port: one header and 2 * 3 readings.
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines.first(), QStringLiteral("port,time_s,channel1"));
    // Lines of the two ports may interleave in any order, so they are counted per port instead of
    // compared by position. The port is escaped because a path can contain characters with a
    // meaning in a pattern, such as a dot.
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
    // Set in this process so that the program started next can inherit it.
    qputenv("SENSOR_ASSISTANT_EXTRA_PORTS", f.port().toLocal8Bit());
    const CliRun run = f.run({QStringLiteral("ports")});
    // Removed before the checks: a failing QCOMPARE returns at once and would leave the variable
    // set for the tests that follow.
    qunsetenv("SENSOR_ASSISTANT_EXTRA_PORTS");
    QCOMPARE(run.exit_code, 0);
    // Looks for the one port only, as the machine may have serial ports of its own in the list.
    QVERIFY2(run.lines().contains(f.port()), run.out.constData());
}

void TestCliRead::failures_exit_with_their_code_data()
{
    // Selects the set-up in the test body, which compares these strings literally; renaming one
    // here means renaming it there.
    QTest::addColumn<QString>("case_name");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("port that does not exist") << "missing" << 3 << "cannot open the port: no such device";
    QTest::newRow("port held by another program") << "held" << 3 << "cannot open the port: in use by another program";
    QTest::newRow("a regular file") << "file" << 3 << "cannot open the port: not a serial device";
    QTest::newRow("a folder") << "folder" << 3 << "cannot open the port: not a serial device";
    QTest::newRow("a link to a regular file") << "file link" << 3 << "cannot open the port: not a serial device";
    // A bare name is looked up in /dev; the file of that name here is no serial device either.
    QTest::newRow("a bare name of a file here") << "bare file" << 3 << "cannot open the port: not a serial device";
    QTest::newRow("a bare name of a folder here") << "bare folder" << 3 << "cannot open the port: not a serial device";
    // Code 2 marks a call rejected for its arguments, as opposed to 3 for a port that cannot be
    // opened.
    QTest::newRow("an empty name") << "empty" << 2 << "--port needs a device name";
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
    if (case_name == QLatin1String("empty"))
        port.clear();
    // endsWith "file" covers both "file" and "bare file", while "file link" ends in "link" and
    // needs its own condition. All three need the file to exist.
    if (case_name.endsWith(QLatin1String("file")) || case_name.endsWith(QLatin1String("file link"))) {
        QFile file(f.dir.path() + QStringLiteral("/plain.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Ten characters and the newline make 11. The file is closed at the end of this block,
        // before the program runs.
        QCOMPARE(file.write("not a port\n"), qint64(11));
        port = case_name == QLatin1String("bare file") ? QStringLiteral("plain.txt") : file.fileName();
    }
    // Has to follow the block above, which leaves the file's full path in port: that path becomes
    // the link's target, and then the link takes its place.
    if (case_name == QLatin1String("file link")) {
        QVERIFY(QFile::link(port, f.dir.path() + QStringLiteral("/plain-link")));
        port = f.dir.path() + QStringLiteral("/plain-link");
    }
    if (case_name == QLatin1String("bare folder")) {
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("run")));
        port = QStringLiteral("run");
    }
    // The virtual sensor's other user, another program, holds the port.
    QSerialPort holder(f.port());
    // The object exists in every row but opens the port only here. It lives to the end of the
    // function, so the port stays held for the whole run.
    if (case_name == QLatin1String("held"))
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    // 5 ms lies below the floor that the message speaks of; the other rows must not trip over it,
    // or they would end with code 2 before trying the port.
    const QString period = case_name == QLatin1String("floor") ? QStringLiteral("5") : QStringLiteral("100");

    const CliRun run = f.run({QStringLiteral("read"), QStringLiteral("--port"), port, QStringLiteral("--mode"),
                              QStringLiteral("trigger"), QStringLiteral("--period-ms"), period,
                              QStringLiteral("--count"), QStringLiteral("1")});
    QCOMPARE(run.exit_code, code);
    QVERIFY(run.out.isEmpty());
    const QStringList err = QString::fromUtf8(run.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(err.size(), 1);
    // Messages with code 2 name no port, the others read "sensor-cli: ", the port as it was given,
    // then ": " and the reason.
    const QString from = code == 2 ? QString() : port + QLatin1String(": ");
    QVERIFY2(err.first().startsWith(QLatin1String("sensor-cli: ") + from), qPrintable(err.first()));
    QVERIFY2(err.first().contains(says), qPrintable(err.first()));
    // In these rows the sensor's own port is fine or was never named, so nothing at all may have
    // reached it.
    if (case_name == QLatin1String("floor") || case_name == QLatin1String("held")
        || case_name == QLatin1String("empty"))
        QCOMPARE(f.sensor().received_count(), qint64(0));
    // No row here fails for lack of permission, so a hint about the dialout group would mislead
    // the user.
    QVERIFY2(!err.first().contains(QStringLiteral("dialout")), qPrintable(err.first()));
}

void TestCliRead::interrupt_ends_the_read_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("count");  // "": until interrupted
    QTest::addColumn<int>("code");
    // Without --count the interrupt is how a read ends: a success, with its statistics.
    QTest::newRow("Ctrl-C, no --count") << int(SIGINT) << "" << 0;
    QTest::newRow("SIGTERM, no --count") << int(SIGTERM) << "" << 0;
    // Readings asked for and not all read: interrupted.
    QTest::newRow("Ctrl-C before --count is reached") << int(SIGINT) << "100000" << 6;
}

void TestCliRead::interrupt_ends_the_read()
{
    QFETCH(int, signal);
    QFETCH(QString, count);
    QFETCH(int, code);
    sim::Options options;
    options.stream_period_ms = 50;
    options.distance = 1234;
    // With the distance held still, the minimum is 1234 however many readings arrive before the
    // signal.
    options.motion = false;
    CliFixture f(options);
    QStringList args{QStringLiteral("read"), QStringLiteral("--port"), f.port(), QStringLiteral("--stats")};
    // At one reading every 50 ms, 100000 readings would take 5000 seconds, so the signal surely
    // comes first.
    if (!count.isEmpty())
        args << QStringLiteral("--count") << count;
    auto process = f.launch(args);
    // peek leaves the output in the buffer for the final wait to collect. Three newlines mean the
    // header and two readings, so the signal arrives in the middle of a read.
    QTRY_VERIFY_WITH_TIMEOUT(process->peek(1 << 20).count('\n') >= 3, 10000);
    // Confirms that the sensor sees the program connected; otherwise the last check, that it has
    // gone, would prove nothing.
    QVERIFY(f.sensor().peer_present());
    // QProcess::terminate sends only SIGTERM on Unix, so the row's signal goes out through the
    // fixture.
    CliFixture::send_signal(*process, signal);
    const CliRun run = CliFixture::wait(*process, 10000);
    QCOMPARE(run.exit_code, code);
    // The statistics of what was read come either way.
    const QStringList lines = run.lines();
    QVERIFY2(lines.size() >= 8, run.out.constData());
    // The statistics are eight lines: count, rate, min, max, mean, sd, failed and failed percent.
    // The third of them is the sixth from the end.
    QCOMPARE(lines[lines.size() - 6], QStringLiteral("min,1234"));
    QCOMPARE(lines.last(), QStringLiteral("failed_percent,0.00"));
    if (code == 0)
        QVERIFY2(run.err.isEmpty(), run.err.constData());
    else
        QVERIFY2(run.err.contains("interrupted"), run.err.constData());
    // The sensor may notice the closed port a little later than the process ends, hence a wait
    // instead of a plain check.
    QVERIFY(f.sensor().wait_for_peer(false, 5000));
}

void TestCliRead::one_device_under_two_names_opens_once_data()
{
    // Both orders are tried because the refusal must depend on the device behind the name, not on
    // which name came first.
    QTest::addColumn<bool>("link_first");
    QTest::newRow("the link held, the device refused") << true;
    QTest::newRow("the device held, the link refused") << false;
}

void TestCliRead::one_device_under_two_names_opens_once()
{
    QFETCH(bool, link_first);
    sim::Options options;
    options.stream_period_ms = 50;
    CliFixture f(options);
    const QString link = f.port();
    const QString device = f.sensor().device_path();
    // The premise of the test: both names lead to one device once links are resolved.
    QVERIFY(QFileInfo(link).canonicalFilePath() == device);
    const QString first = link_first ? link : device;
    const QString second = link_first ? device : link;

    // Without --count this read goes on until it is signalled, so it still holds the device when
    // the second one starts.
    auto holder = f.launch({QStringLiteral("read"), QStringLiteral("-p"), first});
    // The second program starts only after the holder has printed a line; started together, either
    // could get the device.
    QTRY_VERIFY_WITH_TIMEOUT(holder->canReadLine(), 10000);
    // The count bounds the run, so that it would end by itself if the port did open.
    const CliRun refused =
        f.run({QStringLiteral("read"), QStringLiteral("-p"), second, QStringLiteral("--count"), QStringLiteral("3")});
    QCOMPARE(refused.exit_code, 3);
    // The message must name the port as this caller typed it, not the other name of the device.
    QCOMPARE(QString::fromUtf8(refused.err).trimmed(),
             QStringLiteral("sensor-cli: %1: cannot open the port: in use by another program").arg(second));
    QVERIFY(refused.out.isEmpty());

    // The first goes on reading, every frame its own, until it is stopped.
    const int before = holder->peek(1 << 20).count('\n');
    // Nothing has been read from the buffer, so the count only grows. Three more lines after the
    // refusal show that the second program did not take the stream away.
    QTRY_VERIFY_WITH_TIMEOUT(holder->peek(1 << 20).count('\n') >= before + 3, 10000);
    CliFixture::send_signal(*holder, SIGINT);
    const CliRun held = CliFixture::wait(*holder, 10000);
    QCOMPARE(held.exit_code, 0);
    QVERIFY2(held.err.isEmpty(), held.err.constData());
}

void TestCliRead::relative_port_path_is_taken_from_the_current_folder()
{
    CliFixture f;
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("run")));
    // Because "run/t1" contains a slash it is a path, unlike the bare names above that are looked
    // up in /dev.
    QVERIFY(QFile::link(f.port(), f.dir.path() + QStringLiteral("/run/t1")));
    // Built by hand instead of with launch, since the working directory has to be set before the
    // process starts.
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
