// Where sensor-cli's results go and what it says when they cannot go there: standard
// output on a full device, a FIFO nobody opens, a pipe nobody reads (ended by SIGTERM),
// a folder on a full disk, a device named as the output, and a refusal under --json.
#include "cli_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Runs the sensor-cli program against a simulated sensor and checks its exit code, standard output
// and standard error when results cannot be delivered. Most test functions take rows from a _data
// function, turn the row's text into arguments, prepare the output (a full device, a FIFO or a
// small full disk), run the program through a CliFixture and check the CliRun that comes back.
// Each run builds its own fixture, so port, folder and sensor are not shared between rows. Exit
// code 6 stands for results that were not written, 2 for a refused command line.
constexpr int kImageSize = 2048;

// `text` split at spaces, with PORT, IMAGE and DIR standing for the test's own.
QStringList arguments(const QString &text, const CliFixture &f)
{
    // The split comes before the replacement, so a temporary folder with a space in its path still
    // ends up in one argument. "wave -p PORT --csv DIR/echo.csv" gives five arguments, the last
    // one being the folder's path plus "/echo.csv".
    QStringList args = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &arg : args) {
        arg.replace(QStringLiteral("PORT"), f.port());
        arg.replace(QStringLiteral("IMAGE"), f.dir.path() + QStringLiteral("/firmware.bin"));
        arg.replace(QStringLiteral("DIR"), f.dir.path());
    }
    return args;
}

// A failed check in here returns from this helper only: the test is marked as failed, but its
// caller carries on. The file is flushed and closed when `file` goes out of scope, before the
// program reads it.
void write_image(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(kImageSize, '\x5a')), qint64(kImageSize));
}

// The system calls the threads of `pid` are blocked in now ("running" ones left out).
QList<long> blocking_calls(qint64 pid)
{
    QList<long> calls;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The kernel writes the call's number first and its arguments after it, or the single word
        // "running". A blocked write on x86-64 starts with "1 ", which gives 1, while "running"
        // fails to parse and is dropped.
        QFile file(tasks + QLatin1Char('/') + task + QStringLiteral("/syscall"));
        // A thread may end between the listing and this open, which is no error. A process that is
        // gone has no folder here and gives an empty list.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        bool number = false;
        const long call = QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0).toLong(&number);
        if (number)
            calls << call;
    }
    return calls;
}

// Waits until a thread of `pid` has sat in the system call `call` for two looks in a row.
bool wait_until_blocked_in(qint64 pid, long call, int timeout_ms)
{
    QElapsedTimer waited;
    waited.start();
    int seen = 0;
    while (waited.elapsed() < timeout_ms) {
        // One look without the call sets the count back to 0, so a short write caught in passing
        // does not count as blocked. With looks 200 ms apart, the earliest success comes about 200
        // ms after the first sighting.
        seen = blocking_calls(pid).contains(call) ? seen + 1 : 0;
        if (seen >= 2)
            return true;
        QTest::qWait(200);
    }
    return false;
}

// The last line of standard output as a JSON object.
QJsonObject last_event(const CliRun &run)
{
    const QStringList lines = run.lines();
    // No output, or a last line that is not a JSON object, gives an empty object. The caller's
    // comparisons then fail on missing values, with no special case needed.
    return lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(lines.last().toUtf8()).object();
}

}  // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data and calls it once per
// row. The pairing goes by name alone, so both must be renamed together.
class TestCliOutputs : public QObject {
    Q_OBJECT
private slots:
    void results_not_written_exit_6_data();
    void results_not_written_exit_6();
    void sigterm_ends_a_blocked_output_data();
    void sigterm_ends_a_blocked_output();
    void usage_refusal_under_json_ends_with_a_summary_data();
    void usage_refusal_under_json_ends_with_a_summary();
    void full_folder_keeps_the_old_file_and_exits_6();
    void device_as_output_is_written_into_data();
    void device_as_output_is_written_into();
};

// Nine commands in two modes make 18 rows, read with --stats makes 19, and the three rows without
// a port bring it to 22.
void TestCliOutputs::results_not_written_exit_6_data()
{
    // Subcommands x output mode, standard output on a full device.
    QTest::addColumn<QString>("args");
    const struct {
        const char *name;
        const char *args;
    } commands[] = {
        {"read", "read -p PORT --count 3"},
        {"modbus get", "modbus get 0x0100 -p PORT"},
        {"modbus set", "modbus set 0x0200 5 -p PORT"},
        {"version", "version -p PORT --tries 20"},
        {"flash dry run", "flash IMAGE -p PORT --dry-run"},
        {"flash", "flash IMAGE -p PORT -b 115200"},
        {"freq query", "freq query -p PORT"},
        {"switch", "switch --threshold 1500 -p PORT"},
        {"wave", "wave -p PORT --csv DIR/echo.csv"},
    };
    for (const auto &command : commands) {
        for (const char *mode : {"plain", "--json", "--stats"}) {
            const QString m = QLatin1String(mode);
            if (m == QLatin1String("--stats") && QLatin1String(command.name) != QLatin1String("read"))
                continue;
            // The mode goes at the end of the command: "read" with "--stats" becomes "read -p PORT
            // --count 3 --stats". A plain row adds nothing, not even a space.
            QTest::addRow("%s, %s", command.name, mode)
                << QString::fromLatin1(command.args) + (m == QLatin1String("plain") ? QString() : QLatin1Char(' ') + m);
        }
    }
    // Results without a port.
    QTest::newRow("ports") << "ports";
    QTest::newRow("help") << "read --help";
    QTest::newRow("version of the tool") << "-V";
}

void TestCliOutputs::results_not_written_exit_6()
{
    QFETCH(QString, args);
    sim::Options options;
    // Readings stream; the other subcommands talk to a sensor that only answers.
    options.stream_period_ms = args.startsWith(QLatin1String("read ")) ? 50 : 0;
    CliFixture f(options);
    write_image(f.dir.path() + QStringLiteral("/firmware.bin"));
    // The child inherits the environment at its start, so this must be set before the run. It is
    // removed before the first check, because a failing check returns at once and would leave the
    // variable to later rows.
    qputenv("SENSOR_ASSISTANT_EXTRA_PORTS", f.port().toLocal8Bit());  // ports has a line to print
    // /dev/full opens without trouble and fails each write with ENOSPC, so the program can notice
    // the error only when it writes or flushes.
    const CliRun run = f.run(arguments(args, f), CliFixture::kRunMs,
                             [](QProcess &p) { p.setStandardOutputFile(QStringLiteral("/dev/full")); });
    qunsetenv("SENSOR_ASSISTANT_EXTRA_PORTS");
    QCOMPARE(run.exit_code, 6);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(QStringLiteral("standard output")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("no space left on device"), Qt::CaseInsensitive), qPrintable(err));
}

void TestCliOutputs::sigterm_ends_a_blocked_output_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("fifo");      // "": none; "closed": nobody opens it; "full": opened, never read
    QTest::addColumn<bool>("out_to_fifo");  // standard output goes into the FIFO
    QTest::addColumn<int>("blocked_in");
    // Opening a FIFO for writing waits until someone opens it for reading, so this row blocks in
    // the open itself. The other rows have a reader, get past the open and block in write once the
    // pipe is full.
    QTest::newRow("wave --csv into a FIFO that nobody opens") << "wave -p PORT --csv DIR/out.fifo"
                                                              << "closed" << false << int(SYS_openat);
    // The plot is larger than the pipe.
    QTest::newRow("wave --png into a FIFO that nobody reads") << "wave -p PORT --png DIR/out.fifo"
                                                              << "full" << false << int(SYS_write);
    QTest::newRow("wave --png - into a pipe that nobody reads") << "wave -p PORT --png -"
                                                                << "full" << true << int(SYS_write);
    // The readings never reached their reader: not the normal end of an endless read.
    QTest::newRow("read into a pipe that nobody reads") << "read -p PORT --mode four-auto"
                                                        << "full" << true << int(SYS_write);
}

void TestCliOutputs::sigterm_ends_a_blocked_output()
{
    QFETCH(QString, args);
    QFETCH(QString, fifo);
    QFETCH(bool, out_to_fifo);
    QFETCH(int, blocked_in);
    sim::Options options;
    options.stream_period_ms = 10;
    // The simulated sensor has to match the mode asked for: only the row with "four-auto" turns
    // this on.
    options.four_channel = args.contains(QStringLiteral("four"));
    CliFixture f(options);
    const QString fifo_path = f.dir.path() + QStringLiteral("/out.fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo_path).constData(), 0600), 0);
    int reader = -1;
    if (fifo == QLatin1String("full")) {
        // Without O_NONBLOCK this open would wait for a writer, and the writer is only launched
        // further down.
        reader = ::open(QFile::encodeName(fifo_path).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        // The smallest pipe there is.
        QVERIFY(::fcntl(reader, F_SETPIPE_SZ, 4096) >= 0);
    }
    auto process = f.launch(arguments(args, f), [&](QProcess &p) {
        if (out_to_fifo)
            p.setStandardOutputFile(fifo_path);
    });
    // The answer is kept and checked only after the process has been signalled and waited for and
    // the reader closed, so a failure here leaves no blocked process behind.
    const bool blocked = wait_until_blocked_in(process->processId(), blocked_in, 20000);
    CliFixture::send_signal(*process, SIGTERM);
    const CliRun run = CliFixture::wait(*process, 10000);
    // The reader must stay open until the process has ended. Closed earlier, it would make the
    // blocked write fail with a broken pipe, and the signal would no longer be what ends the
    // program.
    if (reader >= 0)
        ::close(reader);
    QVERIFY2(blocked, "the output never blocked");
    QCOMPARE(run.exit_code, 6);
    QVERIFY2(run.err.contains("interrupted"), run.err.constData());
    QVERIFY(f.sensor().wait_for_peer(false, 5000));
}

void TestCliOutputs::usage_refusal_under_json_ends_with_a_summary_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("reason");
    // Here --json comes after the mistake, so the JSON summary is expected even when the parser
    // meets the error first. The "modbus --json get" row covers the opposite order.
    QTest::newRow("unknown option") << "read -p PORT --colour red --json"
                                    << "colour";
    QTest::newRow("a value out of range") << "read -p PORT --count 0 --json"
                                          << "--count must be a whole number from 1";
    QTest::newRow("no port") << "version --json"
                             << "--port is required";
    // Register addresses in Modbus have 16 bits, so 65535 is the highest and 99999 cannot be one.
    QTest::newRow("json before the error") << "modbus --json get 99999 -p PORT"
                                           << "\"99999\" is no register";
    QTest::newRow("one file for both outputs") << "wave -p PORT --json --csv DIR/w --png DIR/w"
                                               << "the same file";
}

void TestCliOutputs::usage_refusal_under_json_ends_with_a_summary()
{
    QFETCH(QString, args);
    QFETCH(QString, reason);
    CliFixture f;
    const CliRun run = f.run(arguments(args, f));
    QCOMPARE(run.exit_code, 2);
    const QJsonObject summary = last_event(run);
    QCOMPARE(summary.value(QStringLiteral("event")).toString(), QStringLiteral("summary"));
    QCOMPARE(summary.value(QStringLiteral("exit_code")).toInt(-1), 2);
    QCOMPARE(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("bad usage"));
    QVERIFY2(summary.value(QStringLiteral("message")).toString().contains(reason), run.out.constData());
    // Together with the checks above this means the summary is the whole of standard output, with
    // no other event before it.
    QCOMPARE(run.lines().size(), 1);
    // Standard error says it too, as for every usage error.
    QVERIFY2(QString::fromUtf8(run.err).contains(reason), run.err.constData());
    // The refusal has to come before anything is sent to the sensor.
    QCOMPARE(f.sensor().received_count(), qint64(0));
}

void TestCliOutputs::full_folder_keeps_the_old_file_and_exits_6()
{
    // Root can mount in a private mount namespace directly; other users need a user namespace too,
    // which -r sets up. execute() is also non-zero when unshare cannot be started, so that case is
    // skipped as well.
    if (::geteuid() != 0
        && QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}))
        QSKIP("no private mount namespace here (unshare -rm fails), so no full folder of our own");
    CliFixture f;
    const QString folder = f.dir.path() + QStringLiteral("/full");
    QVERIFY(QDir().mkdir(folder));
    // A small tmpfs of its own, filled up, with an old CSV in it.
    const QString script =
        QStringLiteral("mount -t tmpfs -o size=64k none \"$1\" || exit 99\n"
                       "printf 'old contents' > \"$1/echo.csv\"\n"
                       "head -c 1000000 /dev/zero > \"$1/fill\" 2>/dev/null\n"
                       "\"$2\" wave -p \"$3\" --csv \"$1/echo.csv\"; code=$?\n"
                       "printf '%s\\n' '--after--'; cat \"$1/echo.csv\"; printf '\\n'; ls -A \"$1\"\n"
                       "exit $code\n");
    // The old CSV is written before the filler, while there is still room: 1000000 bytes do not
    // fit into 64k, so head stops when the disk is full. `code` is taken right after the program,
    // since each later command replaces $?. The mount exists only inside the namespace, so the
    // script itself has to print the file and the folder's listing.
    QProcess process;
    process.setProgram(QStringLiteral("unshare"));
    // The argument after the script becomes $0, so the folder is $1, the program $2 and the port
    // $3.
    process.setArguments({::geteuid() == 0 ? QStringLiteral("-m") : QStringLiteral("-rm"), QStringLiteral("sh"),
                          QStringLiteral("-c"), script, QStringLiteral("sh"), folder, QStringLiteral(SENSOR_CLI_PATH),
                          f.port()});
    process.start();
    QVERIFY(process.waitForStarted(5000));
    const CliRun run = CliFixture::wait(process);
    if (run.exit_code == 99)
        QSKIP("mounting a tmpfs is refused here");
    QCOMPARE(run.exit_code, 6);
    const QStringList parts = QString::fromUtf8(run.out).split(QStringLiteral("--after--\n"));
    QCOMPARE(parts.size(), 2);
    QVERIFY2(parts[0].isEmpty(), qPrintable(parts[0]));  // no path of a file that is not there
    // The old text is intact and the folder holds just the two files from before. `ls -A` lists
    // hidden names too, so a temporary file left behind would show up as an extra line.
    QCOMPARE(parts[1].split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("old contents"), QStringLiteral("echo.csv"), QStringLiteral("fill")}));
    QVERIFY2(run.err.toLower().contains("no space left on device"), run.err.constData());
    // One newline means one message. The script sends head's own complaint about the full disk to
    // /dev/null, so it is not counted here.
    QCOMPARE(run.err.count('\n'), 1);
}

void TestCliOutputs::device_as_output_is_written_into_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("redirected");  // standard output goes to DIR/out.csv
    QTest::addColumn<int>("code");
    QTest::newRow("standard output by its device name") << "/dev/stdout" << false << 0;
    // Both the redirection and --csv name one file. Replacing it by a new file would part the two,
    // so the CSV has to be written into the file that is already there.
    QTest::newRow("the very file standard output goes to") << "DIR/out.csv" << true << 0;
    QTest::newRow("a full device: every write is checked") << "/dev/full" << false << 6;
}

void TestCliOutputs::device_as_output_is_written_into()
{
    QFETCH(QString, output);
    QFETCH(bool, redirected);
    QFETCH(int, code);
    CliFixture f;
    // The arguments are passed as a list here, without arguments(), so DIR is filled in by hand.
    output.replace(QStringLiteral("DIR"), f.dir.path());
    const QString out_file = f.dir.path() + QStringLiteral("/out.csv");
    const CliRun run = f.run({QStringLiteral("wave"), QStringLiteral("-p"), f.port(), QStringLiteral("--csv"), output},
                             CliFixture::kRunMs, [&](QProcess &p) {
                                 if (redirected)
                                     p.setStandardOutputFile(out_file);
                             });
    QCOMPARE(run.exit_code, code);
    if (code != 0) {
        QVERIFY2(run.err.contains(output.toUtf8()), run.err.constData());
        QVERIFY2(run.err.toLower().contains("no space left on device"), run.err.constData());
        QVERIFY(run.out.isEmpty());
        return;
    }
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QByteArray written = run.out;
    // With the redirection QProcess captures no standard output, so the CSV is read back from the
    // file.
    if (redirected) {
        QFile file(out_file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        written = file.readAll();
    }
    // Standard output that carries the file carries nothing else.
    QVERIFY2(written.startsWith("family,"), written.constData());
    // An empty line separates the leading block, which starts with "family,", from the table of
    // samples.
    QVERIFY2(written.contains("\n\nindex,value,time_us\n"), written.constData());
    QVERIFY2(!written.contains("KS-US40: distance"), written.constData());
}

// Runs the tests under a QCoreApplication, which gives QProcess and qWait an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestCliOutputs)
#include "tst_cli_outputs.moc"
