// The command line's parser, its outcome table and its progress line, without a sensor.
#include "cli/cli_options.h"
#include "cli/exit_codes.h"
#include "cli/flash_job.h"
#include "cli/modbus_job.h"
#include "cli/outcome.h"
#include "cli/parameter_jobs.h"
#include "cli/read_job.h"
#include "cli/reporter.h"
#include "cli/version_job.h"
#include "cli/wave_job.h"
#include "test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>

namespace {

// What a parsed call would run, as field=value texts the rows below compare.
QMap<QString, QString> fields_of(const Invocation &call)
{
    // The fields that each command shares come first. Flags go through QString::number, so a set
    // flag reads 1 and an unset one 0, and ports holds how many were named rather than their
    // names.
    QMap<QString, QString> f{{QStringLiteral("command"), QString::fromLatin1(call.command->name)},
                             {QStringLiteral("ports"), QString::number(call.common.ports.size())},
                             {QStringLiteral("baud"), QString::number(call.common.baud)},
                             {QStringLiteral("json"), QString::number(call.common.json)},
                             {QStringLiteral("trace"), QString::number(call.common.trace)},
                             {QStringLiteral("verbosity"), QString::number(call.common.verbosity)},
                             {QStringLiteral("header"), call.plan.output_header}};
    // A plan without a job factory gives the common fields alone, so a row for such a call can
    // check nothing job-specific.
    if (!call.plan.make_job)
        return f;
    // The job is built only to read its options back and is never started, so no port is needed.
    // The unique_ptr keeps it alive until the return; the pointers from the casts below borrow it.
    const std::unique_ptr<PortJob> job = call.plan.make_job();
    // qobject_cast gives null for a job of another class, so the chain ends in the one branch that
    // fits. Keys such as count, address and tries recur in several branches and mean the option of
    // whichever job was built. A new job class needs a branch here, or its rows fail on a missing
    // field.
    if (const auto *read = qobject_cast<ReadJob *>(job.get())) {
        f.insert(QStringLiteral("mode"), QString::number(read->options().measurement_mode));
        f.insert(QStringLiteral("count"), QString::number(read->options().count));
        // The job keeps seconds, the rows give milliseconds. Rounding rather than truncating
        // matters because a value such as 0.2 has no exact binary form: --period-ms 200 must come
        // back as 200, not 199.
        f.insert(QStringLiteral("period"), QString::number(qRound(read->options().period_s * 1000)));
        f.insert(QStringLiteral("address"), QString::number(read->options().module_address));
    } else if (const auto *modbus = qobject_cast<ModbusJob *>(job.get())) {
        const ModbusOptions &o = modbus->options();
        QStringList registers;
        for (uint16_t r : o.registers)
            registers << QString::number(r);
        f.insert(QStringLiteral("action"), o.write ? QStringLiteral("set") : QStringLiteral("get"));
        // Registers are listed in decimal with ranges already expanded: 0x0100..0x0102 0x200 reads
        // 256,257,258,512.
        f.insert(QStringLiteral("registers"), registers.join(QLatin1Char(',')));
        // The value is compared as the text the job carries, so -5 is expected as -5 here and not
        // as the 16-bit pattern 65531.
        f.insert(QStringLiteral("value"), o.value_text);
        f.insert(QStringLiteral("slave"), QString::number(o.slave));
        f.insert(QStringLiteral("timeout"), QString::number(o.timeout_ms));
        f.insert(QStringLiteral("tries"), QString::number(o.tries));
        f.insert(QStringLiteral("count"), QString::number(o.count));
    } else if (const auto *flash = qobject_cast<FlashJob *>(job.get())) {
        const FlashOptions &o = flash->options();
        f.insert(QStringLiteral("file"), QFileInfo(o.file).fileName());
        f.insert(QStringLiteral("packet"), QString::number(o.packet_len));
        f.insert(QStringLiteral("speed"), QString::number(o.speed_slider));
        f.insert(QStringLiteral("continue"), QString::number(o.carry_on));
        f.insert(QStringLiteral("address"), QString::number(o.address));
        f.insert(QStringLiteral("tries"), QString::number(o.tries));
        // A dash stands for no version to verify, so that a row can tell an absent option from one
        // that was given.
        f.insert(QStringLiteral("verify"), o.verify_version.value_or(QStringLiteral("-")));
        f.insert(QStringLiteral("dry"), QString::number(o.dry_run));
        f.insert(QStringLiteral("size"), QString::number(o.size));
    } else if (const auto *version = qobject_cast<VersionJob *>(job.get())) {
        f.insert(QStringLiteral("address"), QString::number(version->options().address));
        f.insert(QStringLiteral("tries"), QString::number(version->options().tries));
    } else if (const auto *wave = qobject_cast<WaveJob *>(job.get())) {
        f.insert(QStringLiteral("wave"), QString::number(wave->options().wave_mode));
        f.insert(QStringLiteral("csv"), wave->options().csv_path);
    } else if (const auto *freq = qobject_cast<FreqJob *>(job.get())) {
        f.insert(QStringLiteral("fre"), QString::number(freq->options().fre_mode));
        f.insert(QStringLiteral("divisor"), QString::number(freq->options().divisor));
    } else if (const auto *sw = qobject_cast<SwitchJob *>(job.get())) {
        const SwitchOptions &o = sw->options();
        // An option left out gives an empty text but still gets its key, so a row can expect it to
        // be unset without failing the check that the field exists.
        f.insert(QStringLiteral("threshold"), o.threshold_mm ? QString::number(*o.threshold_mm) : QString());
        f.insert(QStringLiteral("polarity"), o.polarity_index ? QString::number(*o.polarity_index) : QString());
    }
    return f;
}

// The arguments with FILE standing for a 2048-byte image in `dir`, '' for an empty one.
QStringList arguments(const QString &args, const QString &dir)
{
    // Splitting at spaces means that a row cannot hold an argument with a space in it. Empty parts
    // are dropped, so the row with no text gives an empty list, and an empty argument has to be
    // written as two quotes.
    QStringList list = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &arg : list) {
        // The folder goes in after the split, so a space in its path does not cut the argument in
        // two.
        arg.replace(QStringLiteral("FILE"), dir + QStringLiteral("/img.bin"));
        if (arg == QLatin1String("''"))
            arg.clear();
    }
    return list;
}

}  // namespace

// Qt Test runs each slot once for every row that the slot of the same name ending in _data adds,
// and QFETCH reads that row's columns by name and type. A new case is therefore usually one more
// row, and a column's name and type must match in both slots.
class TestCliOptions : public QObject {
    Q_OBJECT
private slots:
    void bad_usage_exits_2_and_says_why_data();
    void bad_usage_exits_2_and_says_why();
    void accepted_calls_data();
    void accepted_calls();
    void help_goes_to_standard_output_data();
    void help_goes_to_standard_output();
    void whole_numbers_data();
    void whole_numbers();
    void outcomes_have_their_exit_code_data();
    void outcomes_have_their_exit_code();
    void bar_line_shows_packets_rate_and_time_left();
    void bar_line_keeps_the_percentage_data();
    void bar_line_keeps_the_percentage();

private:
    // It lives as long as the test object, so the rows of both parser tests share one folder. Each
    // of them writes img.bin anew and relies on no earlier row for it.
    testsupport::ScratchDir dir_;
};

// Each row pairs a faulty call with a piece of the message it must cause. Everything else in the
// call should be valid, or another check may answer first and the row would no longer test what
// its name says.
void TestCliOptions::bad_usage_exits_2_and_says_why_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nothing") << ""
                             << "no command";
    QTest::newRow("unknown command") << "blink --port /dev/x"
                                     << "unknown command \"blink\"";
    QTest::newRow("no port") << "read --count 5"
                             << "--port is required";
    QTest::newRow("unknown option") << "read --port a --colour red"
                                    << "colour";
    QTest::newRow("count 0") << "read --port a --count 0"
                             << "--count must be a whole number from 1";
    QTest::newRow("count letters") << "read --port a --count five"
                                   << "not \"five\"";
    QTest::newRow("mode") << "read --port a --mode fast"
                          << "--mode must be";
    QTest::newRow("period 0") << "read --port a --mode trigger --period-ms 0"
                              << "--period-ms";
    // The least period depends on the line speed: 50 ms is refused at 2400 bit/s, where the
    // message names 85. The row sets both options because the limit cannot be judged from
    // --period-ms alone.
    QTest::newRow("period below the floor of --baud") << "read -p a -b 2400 --mode trigger --period-ms 50"
                                                      << "--period-ms must be at least 85 at 2400 bit/s";
    QTest::newRow("address 256") << "read --port a --address 256"
                                 << "--address";
    QTest::newRow("baud 0") << "read --port a --baud 0"
                            << "--baud";
    // The option stands last, so there is no word after it to take as its value.
    QTest::newRow("baud empty") << "read --port a --baud"
                                << "Missing value";
    QTest::newRow("quiet and verbose") << "read -p a -q -v"
                                       << "--quiet and --verbose exclude each other";
    QTest::newRow("empty port") << "read -p ''"
                                << "--port needs a device name, not \"\"";
    QTest::newRow("empty port beside another") << "version -p a --port ''"
                                               << "--port needs a device name";
    QTest::newRow("same port twice") << "read -p a -p a"
                                     << "the port a is named twice";
    // A bare name and its full path under /dev must count as one device, although the two texts
    // differ. Comparing the arguments as typed would find only the row above this one.
    QTest::newRow("short name and its device") << "read -p ttyS0 -p /dev/ttyS0"
                                               << "are the same device (/dev/ttyS0)";
    QTest::newRow("relative path and absolute") << "read -p run/t1 -p ./run/t1"
                                                << "are the same device";
    QTest::newRow("modbus without action") << "modbus --port a"
                                           << "get or set";
    QTest::newRow("modbus get nothing") << "modbus get --port a"
                                        << "needs a register";
    QTest::newRow("modbus register 99999") << "modbus get 99999 --port a"
                                           << "\"99999\" is no register";
    // A range whose end lies before its start is refused, neither swapped nor read as empty.
    QTest::newRow("modbus backwards range") << "modbus get 0x0105..0x0100 --port a"
                                            << "is no register or range";
    QTest::newRow("modbus set without value") << "modbus set 0x100 --port a"
                                              << "REG VALUE";
    // The accepted span joins the signed and the unsigned reading of 16 bits, so 65536 is the
    // first value too large for either.
    QTest::newRow("modbus value 65536") << "modbus set 0x100 65536 --port a"
                                        << "-32768 to 65535";
    QTest::newRow("modbus value letters") << "modbus set 0x100 abc --port a"
                                          << "not \"abc\"";
    QTest::newRow("modbus slave 300") << "modbus get 1 --slave 300 --port a"
                                      << "--slave";
    QTest::newRow("modbus timeout 0") << "modbus get 1 --timeout-ms 0 --port a"
                                      << "--timeout-ms";
    // The time-out has a floor tied to the speed as well: 20 ms is refused at the default 9600
    // bit/s, where 27 is the least.
    QTest::newRow("modbus timeout below the floor of --baud") << "modbus get 1 --timeout-ms 20 -p a"
                                                              << "--timeout-ms must be at least 27 at 9600 bit/s";
    QTest::newRow("modbus tries 0") << "modbus get 1 --tries 0 -p a"
                                    << "--tries must be a whole number from 1";
    // One Modbus read request can ask for at most 125 registers, so 126 is the first count that no
    // single request can carry.
    QTest::newRow("modbus count 126") << "modbus get 1 --count 126 -p a"
                                      << "--count must be a whole number from 1 to 125";
    QTest::newRow("modbus count with a range") << "modbus get 1..3 --count 2 -p a"
                                               << "not the range \"1..3\"";
    // Three registers from 0xfffe would be 0xfffe, 0xffff and 0x10000, and the last no longer fits
    // a 16-bit address. The count alone is valid, so the check has to look at start and count
    // together.
    QTest::newRow("modbus count past 0xffff") << "modbus get 0xfffe --count 3 -p a"
                                              << "runs past register 0xffff";
    QTest::newRow("modbus set with count") << "modbus set 1 2 --count 2 -p a"
                                           << "--count belongs to modbus get";
    QTest::newRow("flash no file") << "flash --port a"
                                   << "one FILE";
    // Two ports are named, yet the file is reported in one line and not once for each port.
    QTest::newRow("flash missing file") << "flash missing.bin -p a -p b"
                                        << "missing.bin: no such file";
    QTest::newRow("flash empty file") << "flash empty.bin -p a"
                                      << "empty.bin: the file is empty";
    QTest::newRow("flash folder") << "flash . -p a"
                                  << ".: cannot be read (a folder)";
    QTest::newRow("flash packet 1000") << "flash FILE --port a --packet 1000"
                                       << "--packet must be 1024, 512, 256 or 128";
    QTest::newRow("flash speed") << "flash FILE --port a --speed turbo"
                                 << "--speed must be";
    QTest::newRow("flash address -1") << "flash FILE --port a --address -1"
                                      << "--address must be";
    QTest::newRow("flash tries 0") << "flash FILE -p a --tries 0"
                                   << "--tries must be";
    QTest::newRow("flash dry run and verify") << "flash FILE -p a --dry-run --verify-version V1"
                                              << "--dry-run sends nothing";
    // The image exists and the options are valid, so the refusal can come only from the lack of a
    // record for this port.
    QTest::newRow("flash continue with nothing recorded") << "flash FILE -p a --continue"
                                                          << "no interrupted flash is recorded for a";
    QTest::newRow("version tries letters") << "version -p a --tries many"
                                           << "--tries must be";
    QTest::newRow("wave without output") << "wave --port a"
                                         << "--csv FILE or --png FILE";
    QTest::newRow("wave page without max") << "wave --port a --csv w.csv --page 2"
                                           << "--page belongs to --view max";
    QTest::newRow("wave two ports") << "wave --port a --port b --csv w.csv"
                                    << "one --port";
    // The accepted rows give 1640 for page 2 and 65320 for page 201, which is 1000 plus 320 for
    // each page. Page 202 would need 65640, more than the 65535 that 16 bits hold, so 201 is the
    // last page.
    QTest::newRow("wave page past 16 bits") << "wave -p a --csv w.csv --view max --page 202"
                                            << "--page must be a whole number from 0 to 201, not \"202\"";
    QTest::newRow("wave csv into a missing folder") << "wave -p a --csv missing/w.csv"
                                                    << "does not exist";
    QTest::newRow("wave csv into a folder") << "wave -p a --csv ."
                                            << "it is a folder";
    // Both outputs in one stream would mix CSV text with PNG bytes, and neither could be read
    // back.
    QTest::newRow("wave both to standard output") << "wave -p a --csv - --png -"
                                                  << "cannot both go to standard output";
    QTest::newRow("wave json and standard output") << "wave -p a --csv - --json"
                                                   << "exclude each other";
    QTest::newRow("freq nothing") << "freq --port a"
                                  << "auto, custom DIVISOR";
    QTest::newRow("freq divisor 0") << "freq custom 0 --port a"
                                    << "divisor";
    QTest::newRow("switch nothing") << "switch --port a"
                                    << "--threshold MM or --polarity";
    QTest::newRow("switch threshold 70000") << "switch --port a --threshold 70000"
                                            << "--threshold";
    QTest::newRow("switch polarity") << "switch --port a --polarity up"
                                     << "--polarity must be high or low";
    QTest::newRow("ports with argument") << "ports extra"
                                         << "no arguments";
}

// A refused call must give no invocation, the usage exit code and one line with the reason. The
// test writes its files before parsing, because the parser itself looks at the file of a flash
// call.
void TestCliOptions::bad_usage_exits_2_and_says_why()
{
    QFETCH(QString, args);
    QFETCH(QString, reason);
    // Opening for writing is enough to create the file with length 0, and the temporary QFile
    // closes it at the end of the statement.
    QFile(dir_.path() + QStringLiteral("/empty.bin")).open(QIODevice::WriteOnly);
    QFile image(dir_.path() + QStringLiteral("/img.bin"));
    QVERIFY(image.open(QIODevice::WriteOnly));
    // The image has to exist with content, so that rows with a wrong --packet, --speed or --tries
    // are refused for that option and not for the file. Closing it below writes the buffered bytes
    // out before the parser looks.
    image.write(QByteArray(2048, 'x'));
    image.close();
    // On Linux, Qt takes the user's data folder from this variable. Pointing it at the scratch
    // folder keeps records from the real home out of the --continue row. The setting stays for the
    // rest of the process.
    qputenv("XDG_DATA_HOME", dir_.path().toLocal8Bit());
    const ParsedCli parsed = parse_cli(arguments(args, dir_.path()));
    QVERIFY(!parsed.invocation);
    QCOMPARE(parsed.exit_code, exit_value(ExitCode::usage));
    QVERIFY2(parsed.text.contains(reason), qPrintable(parsed.text));
    // A script that logs standard error gets one line for each refusal, so a reason that spans
    // lines fails even when its words are right.
    QVERIFY2(!parsed.text.contains(QLatin1Char('\n')), "one line");
}

// A row names only the fields it cares about, and other fields go unchecked. The check text is
// split at spaces, so an expected value cannot contain one; commas are fine, as in the header
// lists.
void TestCliOptions::accepted_calls_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("check");  // field=value as fields_of() gives them
    // The count of 0 can only come from leaving the option out, since --count 0 is refused as bad
    // usage. The literals are joined by the compiler, so each one needs its closing space to keep
    // the pairs apart.
    QTest::newRow("read defaults") << "read --port a"
                                   << "command=read mode=0 count=0 period=500 baud=9600 verbosity=0 "
                                      "header=time_s,channel1";
    QTest::newRow("read four trigger") << "read --port a --mode four-trigger --count 5 --period-ms 200 --baud 115200"
                                       << "mode=5 count=5 period=200 baud=115200 header=time_s,channel1,channel2,"
                                          "channel3,channel4";
    // With a second port the header gains a leading port column, which tells the rows of the two
    // sensors apart. With a single port, as in the rows above, it is left out.
    QTest::newRow("read short options, two ports") << "read -p a -p b -b 19200 -q"
                                                   << "ports=2 baud=19200 verbosity=-1 "
                                                      "header=port,time_s,channel1";
    QTest::newRow("read orvek hex address") << "read --port a --mode orvek --address 0x10"
                                            << "mode=6 address=16";
    QTest::newRow("read trace verbose") << "read -p a --trace -v"
                                        << "trace=1 verbosity=1";
    QTest::newRow("modbus get range and single") << "modbus get 0x0100..0x0102 0x200 --port a"
                                                 << "action=get registers=256,257,258,512 tries=1 count=1";
    // Leading zeros must not switch to octal, which would turn 0100 into register 64. Only a 0x
    // prefix changes the base.
    QTest::newRow("modbus get decimal stays decimal") << "modbus get 0100 --port a"
                                                      << "registers=100";
    QTest::newRow("modbus get a block") << "modbus get 0x0100 --count 3 --tries 2 -p a"
                                        << "registers=256 count=3 tries=2";
    // A value with a leading minus has to pass as the value to write and not be taken for an
    // unknown option.
    QTest::newRow("modbus set negative") << "modbus set 0x200 -5 --slave 7 --timeout-ms 100 --port a"
                                         << "action=set registers=512 value=-5 slave=7 timeout=100";
    QTest::newRow("flash options") << "flash FILE --port a --port b --packet 256 --speed high --address 3 --tries 5"
                                   << "file=img.bin ports=2 packet=256 speed=2 continue=0 address=3 tries=5 size=2048";
    // The size is that of the image the test writes, 2048 bytes, which shows that the parser
    // looked at the file named in place of FILE.
    QTest::newRow("flash defaults, the upgrade tab's address") << "flash FILE --port a"
                                                               << "packet=1024 speed=0 continue=0 address=255 tries=0 "
                                                                  "verify=- dry=0";
    QTest::newRow("flash verify and dry run") << "flash FILE -p a --verify-version BOOT"
                                              << "verify=BOOT dry=0";
    QTest::newRow("flash dry run") << "flash FILE -p a --dry-run"
                                   << "dry=1";
    QTest::newRow("version json") << "version --port a --json"
                                  << "command=version json=1 address=255 tries=0";
    QTest::newRow("wave max page 2") << "wave --port a --png w.png --view max --page 2"
                                     << "wave=1640";
    // The highest page still fits 16 bits: 1000 + 201 * 320 = 65320.
    QTest::newRow("wave max page 201") << "wave --port a --png w.png --view max --page 201"
                                       << "wave=65320";
    // The dash is handed on unchanged as the path, and it is the job that has to understand it as
    // standard output.
    QTest::newRow("wave compressed to standard output") << "wave --port a --csv - --view compressed"
                                                        << "wave=1 csv=-";
    QTest::newRow("freq custom") << "freq custom 16 --port a"
                                 << "fre=2 divisor=16";
    QTest::newRow("freq query") << "freq query --port a"
                                << "fre=4";
    QTest::newRow("switch both") << "switch --port a --threshold 1500 --polarity low"
                                 << "threshold=1500 polarity=1";
    QTest::newRow("ports") << "ports"
                           << "command=ports ports=0";
}

// Parses the call, builds its job through fields_of() and compares the fields the row names. It
// needs the image on disk for the flash rows and opens no port.
void TestCliOptions::accepted_calls()
{
    QFETCH(QString, args);
    QFETCH(QString, check);
    QFile image(dir_.path() + QStringLiteral("/img.bin"));
    QVERIFY(image.open(QIODevice::WriteOnly));
    image.write(QByteArray(2048, 'x'));
    image.close();
    const ParsedCli parsed = parse_cli(arguments(args, dir_.path()));
    // QVERIFY2 leaves the slot when it fails, which is what makes it possible to dereference the
    // invocation on the next line. The parser's message is shown as the reason.
    QVERIFY2(parsed.invocation, qPrintable(parsed.text));
    const QMap<QString, QString> actual = fields_of(*parsed.invocation);
    for (const QString &pair : check.split(QLatin1Char(' '))) {
        // The split is at the first equals sign: the name is what stands before it, and the value
        // below is all that follows, further equals signs included.
        const QString field = pair.section(QLatin1Char('='), 0, 0);
        // QMap::value() gives an empty text for a missing key, so without this check a misspelt
        // field expected to be empty would pass.
        QVERIFY2(actual.contains(field), qPrintable(field));
        QCOMPARE(actual.value(field), pair.section(QLatin1Char('='), 1));
    }
}

void TestCliOptions::help_goes_to_standard_output_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("overview") << "--help"
                              << "Exit codes: 0 success, 2 bad usage, 3 port cannot be opened";
    QTest::newRow("read") << "read --help"
                          << "--count";
    QTest::newRow("modbus") << "modbus --help"
                            << "0x0100";
    QTest::newRow("flash, help after other options") << "flash --port a --help"
                                                     << "--continue";
    QTest::newRow("freq") << "freq -h"
                          << "custom DIVISOR";
    // The macro is joined to the literal, so the expected text is the whole version line and
    // follows the build's version by itself.
    QTest::newRow("version of the tool") << "-V"
                                         << "sensor-cli " SA_VERSION;
    QTest::newRow("version of the tool, long") << "--version"
                                               << "sensor-cli " SA_VERSION;
    QTest::newRow("version inside a subcommand") << "read -V"
                                                 << "sensor-cli " SA_VERSION;
}

// Help and version requests give no invocation, just as a refused call does. Only the exit code 0
// tells the caller that the text is an answer and not an error.
void TestCliOptions::help_goes_to_standard_output()
{
    QFETCH(QString, args);
    QFETCH(QString, mentions);
    const ParsedCli parsed = parse_cli(args.split(QLatin1Char(' ')));
    QVERIFY(!parsed.invocation);
    QCOMPARE(parsed.exit_code, 0);
    QVERIFY2(parsed.text.contains(mentions), qPrintable(parsed.text));
    // Help has to open with the usage line, while a version request must give exactly the expected
    // text. The check above looks only for a part and would let extra words through.
    QVERIFY(parsed.text.startsWith(QLatin1String("Usage: sensor-cli")) || parsed.text == mentions);
}

void TestCliOptions::whole_numbers_data()
{
    QTest::addColumn<QString>("text");
    // The column holds a plain number and cannot be empty, so one value stands for a failed parse.
    // No row may use it as a real result.
    QTest::addColumn<qlonglong>("value");  // -999999 for none
    QTest::newRow("decimal") << "1500" << 1500LL;
    QTest::newRow("leading zeros stay decimal") << "0100" << 100LL;
    QTest::newRow("hex") << "0x0100" << 256LL;
    QTest::newRow("hex upper") << "0XFF" << 255LL;
    QTest::newRow("negative") << "-5" << -5LL;
    QTest::newRow("spaces around") << " 7 " << 7LL;
    QTest::newRow("empty") << "" << -999999LL;
    // A prefix without digits is no number; it must not come out as 0.
    QTest::newRow("bare 0x") << "0x" << -999999LL;
    QTest::newRow("letters") << "abc" << -999999LL;
    QTest::newRow("plus sign") << "+5" << -999999LL;
    QTest::newRow("decimal point") << "1.5" << -999999LL;
}

void TestCliOptions::whole_numbers()
{
    QFETCH(QString, text);
    QFETCH(qlonglong, value);
    // The result is optional, so that a text that is no number differs from one that means 0.
    const auto parsed = parse_whole(text);
    if (value == -999999LL)
        QVERIFY(!parsed);
    else
        QCOMPARE(parsed.value_or(-999999LL), value);
}

void TestCliOptions::outcomes_have_their_exit_code_data()
{
    // The enum travels as an int and is cast back in the test, so Outcome does not have to be
    // registered as a Qt meta type.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::newRow("ok") << int(Outcome::ok) << "ok" << 0;
    QTest::newRow("usage") << int(Outcome::usage) << "bad usage" << 2;
    QTest::newRow("port failed") << int(Outcome::port_failed) << "port failed" << 3;
    QTest::newRow("no reply") << int(Outcome::no_reply) << "no reply" << 4;
    QTest::newRow("sensor error") << int(Outcome::sensor_error) << "sensor error" << 5;
    // From here on three outcomes share exit code 6, so the code alone cannot tell them apart and
    // the name has to.
    QTest::newRow("interrupted") << int(Outcome::interrupted) << "interrupted" << 6;
    QTest::newRow("mismatch") << int(Outcome::mismatch) << "mismatch" << 6;
    QTest::newRow("write failed") << int(Outcome::write_failed) << "write failed" << 6;
}

// Checks the name and the exit code directly first, then through both output styles of Reporter,
// which write to temporary files that are read back afterwards.
void TestCliOptions::outcomes_have_their_exit_code()
{
    QFETCH(int, outcome);
    QFETCH(QString, name);
    QFETCH(int, code);
    QCOMPARE(outcome_name(Outcome(outcome)), name);
    QCOMPARE(exit_value(outcome_exit_code(Outcome(outcome))), code);
    // The summary table and --json name what happened, whatever the message says.
    QTemporaryFile out, err;
    // QTemporaryFile creates its file on open(), and only then is there a name to hand to fopen
    // below.
    QVERIFY(out.open() && err.open());
    {
        std::FILE *out_file = std::fopen(QFile::encodeName(out.fileName()).constData(), "w");
        std::FILE *err_file = std::fopen(QFile::encodeName(err.fileName()).constData(), "w");
        Reporter json({QStringLiteral("p1")}, Reporter::Style::json, out_file, err_file);
        json.started(0);
        // Every row gets the same message, which begins with the name of one outcome. In the
        // mismatch row the result must still read mismatch, so a reporter that took the name from
        // the message would fail.
        json.finished(0, Outcome(outcome), QStringLiteral("interrupted: the port was lost"));
        json.summary(outcome_exit_code(Outcome(outcome)));
        // This reporter shares both files with the JSON one. Since exactly three lines are
        // expected on the output side, the plain style must write nothing there. The second port
        // ends well, so the table holds a row with another outcome.
        Reporter table({QStringLiteral("p1"), QStringLiteral("p2")}, Reporter::Style::plain, out_file, err_file);
        table.started(0);
        table.started(1);
        table.finished(0, Outcome(outcome), QStringLiteral("interrupted: the port was lost"));
        table.finished(1, Outcome::ok, QStringLiteral("fine"));
        table.summary(outcome_exit_code(Outcome(outcome)));
        // Closing flushes the stdio buffers. Without it the reads below, which go through separate
        // handles, could find the files still empty or cut short.
        std::fclose(out_file);
        std::fclose(err_file);
    }
    const QStringList events = QString::fromUtf8(out.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line each for started, finished and summary, in that order; the checks below pick them
    // by position.
    QCOMPARE(events.size(), 3);
    QVERIFY2(events[1].contains(QStringLiteral("\"event\":\"result\"")), qPrintable(events[1]));
    QVERIFY2(events[1].contains(QStringLiteral("\"outcome\":\"%1\"").arg(name)), qPrintable(events[1]));
    QVERIFY2(events[1].contains(QStringLiteral("\"exit_code\":%1").arg(code)), qPrintable(events[1]));
    QVERIFY2(events[2].contains(QStringLiteral("\"event\":\"summary\"")), qPrintable(events[2]));
    QVERIFY2(events[2].contains(QStringLiteral("\"exit_code\":%1").arg(code)), qPrintable(events[2]));
    const QStringList rows = QString::fromUtf8(err.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Keeps only lines that begin with the port's name and a space, which leaves out the row of p2
    // and any line that mentions p1 further on.
    const QStringList row = rows.filter(QRegularExpression(QStringLiteral("^p1 ")));
    QCOMPARE(row.size(), 1);
    // The spaces around the name pin it to a column of its own, so the same word inside the
    // message does not count by itself: there it stands after a single space or before a colon.
    QVERIFY2(row.first().contains(QStringLiteral("  ") + name + QLatin1Char(' ')), qPrintable(row.first()));
}

void TestCliOptions::bar_line_shows_packets_rate_and_time_left()
{
    // The numbers agree with each other: 16 of 64 packets and 16 of 64 KiB are both 25 percent.
    // Change them together, or the texts expected below no longer fit.
    JobProgress p;
    p.done = 16;
    p.total = 64;
    p.percent = 25;
    p.bytes_done = 16 * 1024;
    p.bytes_total = 64 * 1024;
    p.stage = QStringLiteral("download");
    // With 0 for the columns no field is dropped, so this one line can be checked for all of them.
    const QString line = Reporter::bar_line(QStringLiteral("/dev/ttyUSB0"), p, 4.0, 0);
    QVERIFY2(line.startsWith(QLatin1String("ttyUSB0")), qPrintable(line));
    // A quarter of the 30 cells is 7.5, and the bar shows seven: a cell is filled only once it is
    // fully earned.
    QVERIFY2(line.contains(QLatin1String("[#######.......................]")), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String(" 25%")), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("16/64")), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("4.0 KiB/s")), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("0:12 left")), qPrintable(line));  // 48 KiB at 4 KiB/s
    QVERIFY2(line.endsWith(QLatin1String("download")), qPrintable(line));
}

void TestCliOptions::bar_line_keeps_the_percentage_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("starts");  // the shortened name
    QTest::addColumn<bool>("bar");        // a bar still shows
    const QString usb = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    QTest::newRow("wide terminal, long name whole") << usb << 200 << "usb-FTDI_FT232R" << true;
    // The ellipsis comes first because the name is cut at its front, which keeps its end. The bar
    // survives this width, so the name is what gives way.
    QTest::newRow("80 columns, long name shortened first") << usb << 80 << "…" << true;
    QTest::newRow("40 columns") << usb << 40 << "…" << true;
    QTest::newRow("24 columns: no bar") << usb << 24 << "…" << false;
    // The line must stay under 8 characters and the percentage with its space takes 4, so at most
    // 3 remain for the shortened name.
    QTest::newRow("8 columns") << usb << 8 << "…" << false;
    QTest::newRow("short name, 50 columns") << "ttyUSB0" << 50 << "ttyUSB0" << true;
}

void TestCliOptions::bar_line_keeps_the_percentage()
{
    QFETCH(QString, port);
    QFETCH(int, columns);
    QFETCH(QString, starts);
    QFETCH(bool, bar);
    JobProgress p;
    p.done = 100;
    p.total = 128;
    // 100 of 128 packets is 78.125 percent, given here as the whole number that the line has to
    // show at every width.
    p.percent = 78;
    p.bytes_done = 100 * 1024;
    p.bytes_total = 128 * 1024;
    p.stage = QStringLiteral("download");
    const QString line = Reporter::bar_line(port, p, 10.0, columns);
    // The line must be strictly shorter than the terminal is wide, so the last column stays free.
    // The ellipsis is a single QChar and counts as one.
    QVERIFY2(line.size() < columns, qPrintable(line));
    // The percentage is either the last thing on the line or is followed by two spaces and further
    // fields. Both forms show that it was not cut.
    QVERIFY2(line.endsWith(QLatin1String(" 78%")) || line.contains(QLatin1String(" 78%  ")), qPrintable(line));
    QVERIFY2(line.startsWith(starts), qPrintable(line));
    // None of the port names here contains a bracket, so one in the line means that a bar was
    // drawn.
    QCOMPARE(line.contains(QLatin1Char('[')), bar);
    // Fields give way before the bar does.
    if (line.contains(QLatin1Char('[')) && line.indexOf(QLatin1Char(']')) - line.indexOf(QLatin1Char('[')) - 1 < 30)
        QVERIFY2(!line.contains(QLatin1String("download")), qPrintable(line));
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc output
// is included after it because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_cli_options.moc"
