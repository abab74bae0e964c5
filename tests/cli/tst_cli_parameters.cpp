// sensor-cli freq and switch against the virtual sensor: what the sensor ends up with,
// what the program prints, and the exit codes of a refusal, a failure status, a silent
// sensor and an interrupted operation.
#include "cli_fixture.h"

#include <algorithm>

// Each test row builds a fresh virtual sensor, runs sensor-cli against its port and judges the
// result from two sides: the exit code and text in the CliRun, and the state the sensor object
// holds afterwards. Qt Test calls a slot ending in _data first and then its partner once per row,
// so the column names and types must match the QFETCH calls. A sensor's behaviour is chosen in
// sim::Options before the fixture is constructed, and no sensor state passes from one row to the
// next.
class TestCliParameters : public QObject {
    Q_OBJECT
private slots:
    void frequency_operations_data();
    void frequency_operations();
    void switch_settings_data();
    void switch_settings();
    void failures_exit_with_their_code_data();
    void failures_exit_with_their_code();
    void interrupt_ends_a_frequency_operation();
};

namespace {

// The port goes in last because it is known only once the fixture exists, after the rows were
// built. The list is taken by value, so appending leaves the caller's row data unchanged.
QStringList with_port(QStringList args, const QString &port) { return args << QStringLiteral("--port") << port; }

// Splits at every single space: two spaces in a row would yield an empty argument, and an argument
// that itself contains a space cannot be written this way.
QStringList words(const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); }

}  // namespace

void TestCliParameters::frequency_operations_data()
{
    QTest::addColumn<QStringList>("before");  // a call that moves the sensor away from its default
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("frequency");  // the sensor's afterwards, in hundredths
    // The sensor starts at 5.0M and selects 4.25M automatically.
    QTest::newRow("auto") << QStringList() << words("freq auto") << "4.25M  success 10  fail 0" << 425;
    QTest::newRow("custom 16") << QStringList() << words("freq custom 16") << "3.0M" << 300;
    QTest::newRow("custom 7") << QStringList() << words("freq custom 7") << "6.85M" << 685;
    // The earlier call matters: the sensor already starts at 500, so without the move to 300 a
    // command that did nothing would pass.
    QTest::newRow("default after custom") << words("freq custom 16") << words("freq default") << "5.0M" << 500;
    // Expecting 300 rather than 500 shows that the query reports the current value and does not
    // reset it.
    QTest::newRow("query after custom") << words("freq custom 16") << words("freq query") << "3.0M" << 300;
}

void TestCliParameters::frequency_operations()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, args);
    QFETCH(QString, line);
    QFETCH(int, frequency);
    sim::Options options;
    options.default_frequency = 500;
    options.auto_frequency = 425;
    CliFixture f(options);

    // The preparing call is a program run of its own against the same sensor. If it fails,
    // QCOMPARE leaves the test here, before the real call.
    if (!before.isEmpty())
        QCOMPARE(f.run(with_port(before, f.port())).exit_code, 0);
    const CliRun run = f.run(with_port(args, f.port()));
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(run.lines(), QStringList{line});
    QCOMPARE(int(f.sensor().current_frequency()), frequency);
}

void TestCliParameters::switch_settings_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("threshold");  // the sensor's afterwards; -1: never set
    QTest::addColumn<int>("polarity");   // 1 positive (high), 0 negative (low); -1: never set
    QTest::newRow("threshold") << words("switch --threshold 1500") << QStringList{QStringLiteral("threshold,1500")}
                               << 1500 << -1;
    QTest::newRow("polarity low") << words("switch --polarity low") << QStringList{QStringLiteral("polarity,low")} << -1
                                  << 0;
    QTest::newRow("polarity high") << words("switch --polarity high") << QStringList{QStringLiteral("polarity,high")}
                                   << -1 << 1;
    // Polarity comes first on the command line, yet the threshold line is expected first: the
    // order is the program's, not the caller's.
    QTest::newRow("both, threshold first")
        << words("switch --polarity low --threshold 250")
        << QStringList{QStringLiteral("threshold,250"), QStringLiteral("polarity,low")} << 250 << 0;
}

void TestCliParameters::switch_settings()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, lines);
    QFETCH(int, threshold);
    QFETCH(int, polarity);
    CliFixture f;

    const CliRun run = f.run(with_port(args, f.port()));
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QCOMPARE(run.lines(), lines);
    QCOMPARE(f.sensor().switch_threshold(), threshold);
    QCOMPARE(f.sensor().switch_polarity(), polarity);
    // A polarity goes out only after the threshold was acknowledged.
    const auto requests = f.sensor().requests();
    // Builds a predicate for one request kind. The inner lambda copies kind, since the parameter
    // is gone by the time find_if calls it.
    const auto kind_is = [](sim::RequestKind kind) { return [kind](const auto &r) { return r.kind == kind; }; };
    const auto first_polarity =
        std::find_if(requests.begin(), requests.end(), kind_is(sim::RequestKind::SwitchPolarity));
    const auto last_threshold =
        std::find_if(requests.rbegin(), requests.rend(), kind_is(sim::RequestKind::SwitchThreshold));
    // base() of a reverse iterator points one past the element found. With thresholds at 0 and 1
    // and a polarity at 2, base() is 2 and 2 <= 2 passes; a threshold sent again at 3 gives 4 <= 2
    // and fails. Rows that send only one kind skip the check.
    if (first_polarity != requests.end() && last_threshold != requests.rend())
        QVERIFY(last_threshold.base() <= first_polarity);
}

void TestCliParameters::failures_exit_with_their_code_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("frequency_status");
    QTest::addColumn<int>("switch_status");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("custom frequency fails")
        << words("freq custom 16") << false << 0 << 0 << 5 << "custom frequency failed: the sensor reported status 0";
    QTest::newRow("default fails") << words("freq default") << false << 0 << 0 << 5
                                   << "restore default failed: the sensor reported status 0";
    // Silence has its own code, 4, apart from the 5 of a sensor that answers with a failure.
    QTest::newRow("silent sensor, frequency")
        << words("freq query") << true << 1 << 0 << 4 << "no reply to 10 frequency requests";
    QTest::newRow("threshold refused") << words("switch --threshold 1500") << false << 1 << 3 << 5
                                       << "refused the threshold 1500 mm with status 3";
    // 0x81 is 8 * 16 + 1 = 129; read as a signed byte it would print as -127.
    QTest::newRow("polarity refused") << words("switch --polarity low") << false << 1 << 0x81 << 5
                                      << "refused the polarity low with status 129";
    // Only the threshold is named although both were asked for: it goes first, and the run ends
    // there without its acknowledgement.
    QTest::newRow("silent sensor, switch") << words("switch --threshold 1500 --polarity low") << true << 1 << 0 << 4
                                           << "no acknowledgement of the threshold 1500 mm after 10 commands";
}

void TestCliParameters::failures_exit_with_their_code()
{
    QFETCH(QStringList, args);
    QFETCH(bool, silent);
    QFETCH(int, frequency_status);
    QFETCH(int, switch_status);
    QFETCH(int, code);
    QFETCH(QString, says);
    sim::Options options;
    options.default_frequency = 500;
    options.silent = silent;
    options.frequency_status = uint8_t(frequency_status);
    options.switch_status = uint8_t(switch_status);
    CliFixture f(options);

    const CliRun run = f.run(with_port(args, f.port()));
    QCOMPARE(run.exit_code, code);
    QVERIFY(run.out.isEmpty());
    // Skipping empty parts drops the piece after the final newline, so one printed line counts as
    // one.
    const QStringList err = QString::fromUtf8(run.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(err.size(), 1);
    QVERIFY2(err.first().contains(says), qPrintable(err.first()));
    // Nothing was taken over.
    QCOMPARE(int(f.sensor().current_frequency()), 500);
    QCOMPARE(f.sensor().switch_threshold(), -1);
    QCOMPARE(f.sensor().switch_polarity(), -1);
}

void TestCliParameters::interrupt_ends_a_frequency_operation()
{
    sim::Options options;
    // A sensor that never answers keeps the operation from completing before the signal arrives.
    options.silent = true;
    CliFixture f(options);
    auto process = f.launch(with_port(words("freq auto"), f.port()));
    // Once a packet has arrived the operation is under way, so the signal cannot hit the program
    // while it is still starting.
    QVERIFY(f.sensor().wait_for_requests(sim::RequestKind::Packet, 1, CliFixture::kRunMs));
    process->terminate();
    const CliRun run = CliFixture::wait(*process);
    // 6 tells an interruption from the 4 that a silent sensor leads to.
    QCOMPARE(run.exit_code, 6);
    QVERIFY2(run.err.contains("interrupted"), run.err.constData());
}

QTEST_GUILESS_MAIN(TestCliParameters)
#include "tst_cli_parameters.moc"
