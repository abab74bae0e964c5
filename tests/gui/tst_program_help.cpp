// sensor-assistant --help and --version print and exit, with a display or without one,
// as a shell and the manual page's maker expect.
#include <QProcess>
#include <QtTest>

// Starts the built sensor-assistant once per data row, with the display variables under the test's
// control, and checks that it ends by itself with exit code 0 and the expected opening words on
// standard output. Rows differ in the option given and in the Qt platform named, and one row also
// puts a Qt option first.
class TestProgramHelp : public QObject {
    Q_OBJECT
private slots:
    void prints_and_exits_data();
    void prints_and_exits();
};

void TestProgramHelp::prints_and_exits_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("platform");  // empty: no display at all
    QTest::addColumn<QString>("starts");
    QTest::newRow("--help without a display") << "--help"
                                              << ""
                                              << "Usage: sensor-assistant";
    QTest::newRow("--help offscreen") << "--help"
                                      << "offscreen"
                                      << "Usage: sensor-assistant";
    // The test body looks for this exact tag and then runs "-nograb -h", so renaming the row drops
    // the extra option without failing anything.
    QTest::newRow("-h after a Qt option") << "-h"
                                          << ""
                                          << "Usage: sensor-assistant";
    // The newline belongs to the match: a version that went on with further characters would fail.
    QTest::newRow("--version without a display") << "--version"
                                                 << ""
                                                 << "sensor-assistant " SA_VERSION "\n";
    QTest::newRow("-V offscreen") << "-V"
                                  << "offscreen"
                                  << "sensor-assistant " SA_VERSION "\n";
}

void TestProgramHelp::prints_and_exits()
{
    QFETCH(QString, argument);
    QFETCH(QString, platform);
    QFETCH(QString, starts);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited values would give the "no display" rows a display on a desktop machine.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    QProcess program;
    program.setProcessEnvironment(environment);
    QStringList arguments{argument};
    if (QTest::currentDataTag() == QLatin1String("-h after a Qt option"))
        arguments.prepend(QStringLiteral("-nograb"));
    program.start(QStringLiteral(SENSOR_ASSISTANT_PATH), arguments);
    QVERIFY(program.waitForStarted(5000));
    // A program that opened a window would run on for ever, so it is killed after 20 s.
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished(5000);
        QFAIL("the program did not end: it opened its window");
    }
    // Checked first because the exit code means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
#ifdef Q_OS_WIN
    // Text on a Windows console or pipe ends its lines with CR LF, as Windows programs' do.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
#endif
    QVERIFY2(out.startsWith(starts), qPrintable(out));
}

QTEST_GUILESS_MAIN(TestProgramHelp)
#include "tst_program_help.moc"
