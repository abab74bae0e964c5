// The command line's parser and its progress line, without a sensor.
#include "cli/cli_options.h"
#include "cli/exit_codes.h"
#include "cli/reporter.h"
#include "test_support.h"

#include <QtTest>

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
    void bar_line_shows_packets_rate_and_time_left();
};

void TestCliOptions::bad_usage_exits_2_and_says_why_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nothing") << "" << "no command";
    QTest::newRow("unknown command") << "blink --port /dev/x" << "unknown command \"blink\"";
    QTest::newRow("no port") << "read --count 5" << "--port is required";
    QTest::newRow("unknown option") << "read --port a --colour red" << "colour";
    QTest::newRow("count 0") << "read --port a --count 0" << "--count must be a whole number from 1";
    QTest::newRow("count letters") << "read --port a --count five" << "not \"five\"";
    QTest::newRow("mode") << "read --port a --mode fast" << "--mode must be";
    QTest::newRow("period 0") << "read --port a --mode trigger --period-ms 0" << "--period-ms";
    QTest::newRow("address 256") << "read --port a --address 256" << "--address";
    QTest::newRow("baud 0") << "read --port a --baud 0" << "--baud";
    QTest::newRow("baud empty") << "read --port a --baud" << "Missing value";
    QTest::newRow("modbus without action") << "modbus --port a" << "get or set";
    QTest::newRow("modbus get nothing") << "modbus get --port a" << "needs a register";
    QTest::newRow("modbus register 99999") << "modbus get 99999 --port a" << "\"99999\" is no register";
    QTest::newRow("modbus backwards range") << "modbus get 0x0105..0x0100 --port a" << "is no register or range";
    QTest::newRow("modbus set without value") << "modbus set 0x100 --port a" << "REG VALUE";
    QTest::newRow("modbus value 65536") << "modbus set 0x100 65536 --port a" << "-32768 to 65535";
    QTest::newRow("modbus value letters") << "modbus set 0x100 abc --port a" << "not \"abc\"";
    QTest::newRow("modbus slave 300") << "modbus get 1 --slave 300 --port a" << "--slave";
    QTest::newRow("modbus timeout 0") << "modbus get 1 --timeout-ms 0 --port a" << "--timeout-ms";
    QTest::newRow("flash no file") << "flash --port a" << "one FILE";
    QTest::newRow("flash packet 1000") << "flash f.bin --port a --packet 1000" << "--packet must be 1024, 512, 256 or 128";
    QTest::newRow("flash speed") << "flash f.bin --port a --speed turbo" << "--speed must be";
    QTest::newRow("flash address -1") << "flash f.bin --port a --address -1" << "--address must be";
    QTest::newRow("wave without output") << "wave --port a" << "--csv FILE or --png FILE";
    QTest::newRow("wave page without max") << "wave --port a --csv w.csv --page 2" << "--page belongs to --view max";
    QTest::newRow("wave two ports") << "wave --port a --port b --csv w.csv" << "one --port";
    QTest::newRow("freq nothing") << "freq --port a" << "auto, custom DIVISOR";
    QTest::newRow("freq divisor 0") << "freq custom 0 --port a" << "divisor";
    QTest::newRow("switch nothing") << "switch --port a" << "--threshold MM or --polarity";
    QTest::newRow("switch threshold 70000") << "switch --port a --threshold 70000" << "--threshold";
    QTest::newRow("switch polarity") << "switch --port a --polarity up" << "--polarity must be high or low";
    QTest::newRow("ports with argument") << "ports extra" << "no arguments";
}

void TestCliOptions::bad_usage_exits_2_and_says_why()
{
    QFETCH(QString, args);
    QFETCH(QString, reason);
    const ParsedCli parsed = parse_cli(args.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    QVERIFY(!parsed.options);
    QCOMPARE(parsed.exit_code, exit_value(ExitCode::usage));
    QVERIFY2(parsed.text.contains(reason), qPrintable(parsed.text));
    QVERIFY2(!parsed.text.contains(QLatin1Char('\n')), "one line");
}

void TestCliOptions::accepted_calls_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("check");  // field=value as the test reads it below
    QTest::newRow("read defaults") << "read --port a" << int(CliCommand::read) << "mode=0 count=0 period=500 baud=9600";
    QTest::newRow("read four trigger") << "read --port a --mode four-trigger --count 5 --period-ms 200 --baud 115200"
                                       << int(CliCommand::read) << "mode=5 count=5 period=200 baud=115200";
    QTest::newRow("read orvek hex address") << "read --port a --mode orvek --address 0x10" << int(CliCommand::read)
                                            << "mode=6 address=16";
    QTest::newRow("modbus get range and single") << "modbus get 0x0100..0x0102 0x200 --port a" << int(CliCommand::modbus_get)
                                                 << "registers=256,257,258,512";
    QTest::newRow("modbus get decimal stays decimal") << "modbus get 0100 --port a" << int(CliCommand::modbus_get)
                                                      << "registers=100";
    QTest::newRow("modbus set negative") << "modbus set 0x200 -5 --slave 7 --timeout-ms 100 --port a"
                                         << int(CliCommand::modbus_set) << "registers=512 value=-5 slave=7 timeout=100";
    QTest::newRow("flash options") << "flash img.bin --port a --port b --packet 256 --speed high --continue --address 3"
                                   << int(CliCommand::flash) << "file=img.bin ports=2 packet=256 speed=2 continue=1 address=3";
    QTest::newRow("flash defaults") << "flash img.bin --port a" << int(CliCommand::flash)
                                    << "packet=1024 speed=0 continue=0 address=1";
    QTest::newRow("version json") << "version --port a --json" << int(CliCommand::version) << "json=1";
    QTest::newRow("wave max page 2") << "wave --port a --png w.png --view max --page 2" << int(CliCommand::wave)
                                     << "wave=1640";
    QTest::newRow("wave compressed") << "wave --port a --csv w.csv --view compressed" << int(CliCommand::wave) << "wave=1";
    QTest::newRow("freq custom") << "freq custom 16 --port a" << int(CliCommand::freq) << "fre=2 divisor=16";
    QTest::newRow("freq query") << "freq query --port a" << int(CliCommand::freq) << "fre=4";
    QTest::newRow("switch both") << "switch --port a --threshold 1500 --polarity low" << int(CliCommand::switch_output)
                                 << "threshold=1500 polarity=1";
    QTest::newRow("ports") << "ports" << int(CliCommand::ports) << "ports=0";
}

void TestCliOptions::accepted_calls()
{
    QFETCH(QString, args);
    QFETCH(int, command);
    QFETCH(QString, check);
    const ParsedCli parsed = parse_cli(args.split(QLatin1Char(' ')));
    QVERIFY2(parsed.options, qPrintable(parsed.text));
    const CliOptions &o = *parsed.options;
    QCOMPARE(int(o.command), command);
    QStringList registers;
    for (uint16_t r : o.registers)
        registers << QString::number(r);
    const QMap<QString, QString> actual{
        {QStringLiteral("mode"), QString::number(o.measurement_mode)},
        {QStringLiteral("count"), QString::number(o.count)},
        {QStringLiteral("period"), QString::number(qRound(o.period_s * 1000))},
        {QStringLiteral("baud"), QString::number(o.baud)},
        {QStringLiteral("address"), QString::number(o.command == CliCommand::read ? o.module_address : o.flash_address)},
        {QStringLiteral("registers"), registers.join(QLatin1Char(','))},
        {QStringLiteral("value"), o.value_text},
        {QStringLiteral("slave"), QString::number(o.slave)},
        {QStringLiteral("timeout"), QString::number(o.timeout_ms)},
        {QStringLiteral("file"), o.file},
        {QStringLiteral("ports"), QString::number(o.ports.size())},
        {QStringLiteral("packet"), QString::number(o.packet_len)},
        {QStringLiteral("speed"), QString::number(o.speed_slider)},
        {QStringLiteral("continue"), QString::number(o.carry_on)},
        {QStringLiteral("json"), QString::number(o.json)},
        {QStringLiteral("wave"), QString::number(o.wave_mode)},
        {QStringLiteral("fre"), QString::number(o.fre_mode)},
        {QStringLiteral("divisor"), QString::number(o.divisor)},
        {QStringLiteral("threshold"), o.threshold_mm ? QString::number(*o.threshold_mm) : QString()},
        {QStringLiteral("polarity"), o.polarity_index ? QString::number(*o.polarity_index) : QString()},
    };
    for (const QString &pair : check.split(QLatin1Char(' '))) {
        const QString field = pair.section(QLatin1Char('='), 0, 0);
        QVERIFY2(actual.contains(field), qPrintable(field));
        QCOMPARE(actual.value(field), pair.section(QLatin1Char('='), 1));
    }
}

void TestCliOptions::help_goes_to_standard_output_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("overview") << "--help" << "Exit codes: 0 success, 2 bad usage, 3 port cannot be opened";
    QTest::newRow("read") << "read --help" << "--count";
    QTest::newRow("modbus") << "modbus --help" << "0x0100";
    QTest::newRow("flash, help after other options") << "flash --port a --help" << "--continue";
    QTest::newRow("freq") << "freq -h" << "custom DIVISOR";
}

void TestCliOptions::help_goes_to_standard_output()
{
    QFETCH(QString, args);
    QFETCH(QString, mentions);
    const ParsedCli parsed = parse_cli(args.split(QLatin1Char(' ')));
    QVERIFY(!parsed.options);
    QCOMPARE(parsed.exit_code, 0);
    QVERIFY2(parsed.text.contains(mentions), qPrintable(parsed.text));
    QVERIFY(parsed.text.startsWith(QLatin1String("Usage: sensor-cli")));
}

void TestCliOptions::whole_numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qlonglong>("value");  // -999999 for none
    QTest::newRow("decimal") << "1500" << 1500LL;
    QTest::newRow("leading zeros stay decimal") << "0100" << 100LL;
    QTest::newRow("hex") << "0x0100" << 256LL;
    QTest::newRow("hex upper") << "0XFF" << 255LL;
    QTest::newRow("negative") << "-5" << -5LL;
    QTest::newRow("spaces around") << " 7 " << 7LL;
    QTest::newRow("empty") << "" << -999999LL;
    QTest::newRow("bare 0x") << "0x" << -999999LL;
    QTest::newRow("letters") << "abc" << -999999LL;
    QTest::newRow("plus sign") << "+5" << -999999LL;
    QTest::newRow("decimal point") << "1.5" << -999999LL;
}

void TestCliOptions::whole_numbers()
{
    QFETCH(QString, text);
    QFETCH(qlonglong, value);
    const auto parsed = parse_whole(text);
    if (value == -999999LL)
        QVERIFY(!parsed);
    else
        QCOMPARE(parsed.value_or(-999999LL), value);
}

void TestCliOptions::bar_line_shows_packets_rate_and_time_left()
{
    JobProgress p;
    p.done = 16;
    p.total = 64;
    p.percent = 25;
    p.bytes_done = 16 * 1024;
    p.bytes_total = 64 * 1024;
    p.stage = QStringLiteral("download");
    const QString line = Reporter::bar_line(QStringLiteral("/dev/ttyUSB0"), p, 4.0, 20);
    QVERIFY2(line.startsWith(QLatin1String("ttyUSB0")), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("[#####...............]")), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String(" 25%")), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("16/64")), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("4.0 KiB/s")), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("0:12 left")), qPrintable(line));  // 48 KiB at 4 KiB/s
    QVERIFY2(line.endsWith(QLatin1String("download")), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_cli_options.moc"
