#include "cli/cli_options.h"

#include "cli/exit_codes.h"
#include "protocols/cycle_limits.h"
#include "protocols/frequency.h"
#include "upgrade/upgrade_jobs.h"

#include <QCommandLineParser>
#include <QMap>
#include <QRegularExpression>

namespace {

const QString kProgram = QStringLiteral("sensor-cli");

struct Subcommand {
    const char *name;
    const char *arguments;  // the positional part of the usage line
    const char *summary;
};

const Subcommand kSubcommands[] = {
    {"ports", "", "List the serial ports the window would offer."},
    {"read", "", "Print distance readings as CSV: time_s,channel1[,channel2,channel3,channel4]."},
    {"modbus", "get REG[..REG]... | set REG VALUE", "Read or write holding registers (Modbus RTU, one per request)."},
    {"flash", "FILE", "Program a firmware image through the sensor's bootloader."},
    {"version", "", "Print the software version of the sensor's bootloader."},
    {"wave", "", "Capture one information record and one echo waveform (--csv, --png)."},
    {"freq", "auto | custom DIVISOR | default | query", "Select or query the transducer frequency."},
    {"switch", "", "Set the switch output's threshold (--threshold), polarity (--polarity) or both."},
};

QString overview()
{
    QString text = QStringLiteral("Usage: %1 COMMAND [options]\n\n"
                                  "Drives ultrasonic distance sensors over a serial line with the protocol engines\n"
                                  "of Sensor Assistant, without a window.\n\nCommands:\n")
                       .arg(kProgram);
    for (const Subcommand &c : kSubcommands)
        text += QStringLiteral("  %1%2\n")
                    .arg(QString::fromLatin1(c.name).leftJustified(10), QString::fromLatin1(c.summary));
    text +=
        QStringLiteral("\nEvery command takes --help. Common options: --port DEVICE (repeatable: one link\n"
                       "per port, run side by side), --baud RATE (9600), --json (one JSON object per\n"
                       "event on standard output).\n\n"
                       "Exit codes: 0 success, 2 bad usage, 3 port cannot be opened, 4 no reply from the\n"
                       "sensor, 5 the sensor reported an error, 6 data mismatch or interrupted. With\n"
                       "several ports the code is that of the first port (in the order given) that failed.\n");
    return text;
}

// Negative numbers reach the parser behind this mark (see parse_cli).
constexpr QChar kNegativeMark(0xE000);

QString option_value(const QCommandLineParser &parser, const QString &name)
{
    QString value = parser.value(name);
    if (value.startsWith(kNegativeMark))
        value.remove(0, 1);
    return value;
}

ParsedCli usage_error(const QString &why)
{
    ParsedCli result;
    result.exit_code = exit_value(ExitCode::usage);
    result.text = QStringLiteral("%1: %2 (see %1 --help)").arg(kProgram, why);
    return result;
}

ParsedCli help(const QString &text)
{
    ParsedCli result;
    result.text = text;
    return result;
}

// Reads a whole-number option within bounds into `out`; an error text otherwise.
std::optional<QString> whole_option(const QCommandLineParser &parser, const QString &name, long long low,
                                    long long high, int &out)
{
    if (!parser.isSet(name))
        return std::nullopt;
    const QString text = option_value(parser, name);
    const auto value = parse_whole(text);
    if (!value || *value < low || *value > high)
        return QStringLiteral("--%1 must be a whole number from %2 to %3, not \"%4\"")
            .arg(name)
            .arg(low)
            .arg(high)
            .arg(text);
    out = int(*value);
    return std::nullopt;
}

// "REG" or "REG..REG" (inclusive).
bool add_registers(const QString &text, QVector<uint16_t> &out)
{
    const QStringList ends = text.split(QStringLiteral(".."));
    if (ends.size() > 2)
        return false;
    const auto first = parse_whole(ends.first());
    const auto last = ends.size() == 2 ? parse_whole(ends.last()) : first;
    if (!first || !last || *first < 0 || *last > 0xFFFF || *first > *last)
        return false;
    for (long long reg = *first; reg <= *last; ++reg)
        out << uint16_t(reg);
    return true;
}

}  // namespace

std::optional<long long> parse_whole(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    long long value = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && t.size() > 2)
        value = t.mid(2).toLongLong(&ok, 16);
    else if (!t.isEmpty() && (t[0].isDigit() || t[0] == QLatin1Char('-')))
        value = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

ParsedCli parse_cli(const QStringList &args)
{
    if (args.isEmpty())
        return usage_error(QStringLiteral("no command given"));
    const QString name = args.first();
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help"))
        return help(overview());
    const Subcommand *sub = nullptr;
    for (const Subcommand &c : kSubcommands)
        if (name == QLatin1String(c.name))
            sub = &c;
    if (!sub)
        return usage_error(QStringLiteral("unknown command \"%1\"").arg(name));

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QString::fromLatin1(sub->summary));
    const QCommandLineOption help_option({QStringLiteral("h"), QStringLiteral("help")},
                                         QStringLiteral("Show this help."));
    parser.addOption(help_option);
    const bool uses_port = name != QLatin1String("ports");
    if (uses_port) {
        parser.addOption({QStringLiteral("port"), QStringLiteral("Serial device (repeatable for several sensors)."),
                          QStringLiteral("DEVICE")});
        parser.addOption(
            {QStringLiteral("baud"), QStringLiteral("Line speed in bit/s (default 9600)."), QStringLiteral("RATE")});
        parser.addOption({QStringLiteral("json"), QStringLiteral("One JSON object per event on standard output.")});
    }
    const bool read = name == QLatin1String("read");
    if (read) {
        parser.addOption(
            {QStringLiteral("mode"),
             QStringLiteral("Output mode (default auto): auto (the sensor streams), trigger (0xFF each period), "
                            "modbus (the sensor's own Modbus frames), orvek (the Orvek request each period), "
                            "four-auto, four-trigger."),
             QStringLiteral("MODE")});
        parser.addOption({QStringLiteral("count"),
                          QStringLiteral("Stop after N readings per port (default: until Ctrl-C)."),
                          QStringLiteral("N")});
        parser.addOption({QStringLiteral("period-ms"),
                          QStringLiteral("Trigger period of the requesting modes (default 500)."),
                          QStringLiteral("MS")});
        parser.addOption({QStringLiteral("address"),
                          QStringLiteral("Module address of the modbus and orvek modes (default 1)."),
                          QStringLiteral("ADDR")});
    }
    if (name == QLatin1String("modbus")) {
        parser.addOption(
            {QStringLiteral("slave"), QStringLiteral("Slave address 0..255 (default 1)."), QStringLiteral("ADDR")});
        parser.addOption(
            {QStringLiteral("timeout-ms"), QStringLiteral("Wait for each reply (default 500)."), QStringLiteral("MS")});
        parser.addPositionalArgument(QStringLiteral("get|set"),
                                     QStringLiteral("get REG[..REG]...: read registers; set REG VALUE: write one.\n"
                                                    "REG is decimal or 0x-hexadecimal (0x0100); VALUE -32768..65535."));
    }
    const bool flash = name == QLatin1String("flash");
    if (flash || name == QLatin1String("version")) {
        parser.addOption(
            {QStringLiteral("address"), QStringLiteral("Sensor address 0..255 (default 1)."), QStringLiteral("ADDR")});
    }
    if (flash) {
        parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Firmware image (.bin)."));
        parser.addOption({QStringLiteral("packet"),
                          QStringLiteral("Payload bytes per packet: 1024, 512, 256 or 128 (default 1024)."),
                          QStringLiteral("LEN")});
        parser.addOption(
            {QStringLiteral("speed"),
             QStringLiteral("Raise the line for the transfer to middle (57600) or high (115200) bit/s, when "
                            "faster than --baud; default: stay at --baud. The line returns to --baud once "
                            "the image is in."),
             QStringLiteral("SPEED")});
        parser.addOption(
            {QStringLiteral("continue"),
             QStringLiteral("Resume an interrupted transfer of the same image (same file, --packet and "
                            "--address) where the sensor left off; a sensor that holds none starts afresh.")});
    }
    if (name == QLatin1String("wave")) {
        parser.addOption({QStringLiteral("csv"),
                          QStringLiteral("Write the sensor's identity and echo evaluation (key,value lines), a blank "
                                         "line, then the samples (index,amplitude) as CSV."),
                          QStringLiteral("FILE")});
        parser.addOption({QStringLiteral("png"), QStringLiteral("Draw the waveform into an 800x500 PNG image."),
                          QStringLiteral("FILE")});
        parser.addOption({QStringLiteral("view"),
                          QStringLiteral("auto or compressed (the whole record in 320 points) or max (320 raw samples "
                                         "a page); default auto."),
                          QStringLiteral("VIEW")});
        parser.addOption(
            {QStringLiteral("page"), QStringLiteral("Page of the max view, from 0 (default 0)."), QStringLiteral("N")});
    }
    if (name == QLatin1String("freq")) {
        // One entry each: a single long name would be wrapped inside its column.
        parser.addPositionalArgument(
            QStringLiteral("auto"),
            QStringLiteral("Let the sensor select its frequency; prints it with the success and fail counts."));
        parser.addPositionalArgument(QStringLiteral("custom DIVISOR"),
                                     QStringLiteral("Set the clock divisor 1..255: 48/DIVISOR M (16 gives 3.0M)."));
        parser.addPositionalArgument(QStringLiteral("default"),
                                     QStringLiteral("Restore the factory default frequency."));
        parser.addPositionalArgument(QStringLiteral("query"), QStringLiteral("Print the frequency in use."));
    }
    if (name == QLatin1String("switch")) {
        parser.addOption({QStringLiteral("threshold"), QStringLiteral("Switching distance 0..65535 mm (set first)."),
                          QStringLiteral("MM")});
        parser.addOption({QStringLiteral("polarity"),
                          QStringLiteral("Output polarity: high (positive output) or low (negative)."),
                          QStringLiteral("LEVEL")});
    }

    // A negative number is a value here, never an option ("modbus set 0x200 -5"): it is
    // hidden from the parser behind a mark and restored among the positional arguments.
    const QRegularExpression negative(QStringLiteral("^-[0-9]"));
    QStringList argv = args;
    argv[0] = kProgram + QLatin1Char(' ') + name;
    for (int i = 1; i < argv.size(); ++i)
        if (argv[i].contains(negative))
            argv[i].prepend(kNegativeMark);
    if (!parser.parse(argv))
        return usage_error(parser.errorText());
    if (parser.isSet(help_option)) {
        QString text = parser.helpText();
        text.replace(QRegExp(QStringLiteral("^Usage: [^\\n]*")),
                     QStringLiteral("Usage: %1 %2 [options] %3")
                         .arg(kProgram, name, QString::fromLatin1(sub->arguments))
                         .trimmed());
        return help(text);
    }

    CliOptions o;
    QStringList pos = parser.positionalArguments();
    for (QString &arg : pos)
        if (arg.startsWith(kNegativeMark))
            arg.remove(0, 1);
    if (uses_port) {
        o.ports = parser.values(QStringLiteral("port"));
        if (o.ports.isEmpty())
            return usage_error(QStringLiteral("--port is required"));
        o.json = parser.isSet(QStringLiteral("json"));
        if (auto e = whole_option(parser, QStringLiteral("baud"), 1, 4000000, o.baud))
            return usage_error(*e);
    }

    if (name == QLatin1String("ports")) {
        if (!pos.isEmpty())
            return usage_error(QStringLiteral("ports takes no arguments"));
        o.command = CliCommand::ports;
    } else if (read) {
        o.command = CliCommand::read;
        static const QMap<QString, int> modes = {{QStringLiteral("auto"), 0},         {QStringLiteral("trigger"), 1},
                                                 {QStringLiteral("modbus"), 2},       {QStringLiteral("four-auto"), 4},
                                                 {QStringLiteral("four-trigger"), 5}, {QStringLiteral("orvek"), 6}};
        const QString mode = option_value(parser, QStringLiteral("mode"));
        if (parser.isSet(QStringLiteral("mode")) && !modes.contains(mode))
            return usage_error(
                QStringLiteral("--mode must be auto, trigger, modbus, orvek, four-auto or four-trigger, not \"%1\"")
                    .arg(mode));
        o.measurement_mode = modes.value(mode, 0);
        int period_ms = 500;
        if (auto e = whole_option(parser, QStringLiteral("count"), 1, 1000000000, o.count))
            return usage_error(*e);
        if (auto e = whole_option(parser, QStringLiteral("period-ms"), 1, kLongestPeriodMs, period_ms))
            return usage_error(*e);
        o.period_s = period_ms / 1000.0;
        if (auto e = whole_option(parser, QStringLiteral("address"), 0, 255, o.module_address))
            return usage_error(*e);
        if (!pos.isEmpty())
            return usage_error(QStringLiteral("read takes no arguments, got \"%1\"").arg(pos.first()));
    } else if (name == QLatin1String("modbus")) {
        if (auto e = whole_option(parser, QStringLiteral("slave"), 0, 255, o.slave))
            return usage_error(*e);
        if (auto e = whole_option(parser, QStringLiteral("timeout-ms"), 1, 65535, o.timeout_ms))
            return usage_error(*e);
        if (pos.isEmpty())
            return usage_error(QStringLiteral("modbus needs get or set"));
        if (pos.first() == QLatin1String("get")) {
            o.command = CliCommand::modbus_get;
            if (pos.size() < 2)
                return usage_error(QStringLiteral("modbus get needs a register"));
            for (const QString &r : pos.mid(1))
                if (!add_registers(r, o.registers))
                    return usage_error(
                        QStringLiteral("\"%1\" is no register or range (0..65535, e.g. 0x0100..0x0105)").arg(r));
            if (o.registers.size() > 10000)
                return usage_error(QStringLiteral("at most 10000 registers in one call"));
        } else if (pos.first() == QLatin1String("set")) {
            o.command = CliCommand::modbus_set;
            if (pos.size() != 3)
                return usage_error(QStringLiteral("modbus set needs REG VALUE"));
            QVector<uint16_t> regs;
            if (!add_registers(pos[1], regs) || regs.size() != 1)
                return usage_error(QStringLiteral("\"%1\" is no register (0..65535)").arg(pos[1]));
            o.registers = regs;
            const auto value = parse_whole(pos[2]);
            if (!value || *value < -32768 || *value > 65535)
                return usage_error(
                    QStringLiteral("the value must be a whole number from -32768 to 65535, not \"%1\"").arg(pos[2]));
            o.value_text = QString::number(*value);
        } else {
            return usage_error(QStringLiteral("modbus needs get or set, not \"%1\"").arg(pos.first()));
        }
    } else if (flash || name == QLatin1String("version")) {
        o.command = flash ? CliCommand::flash : CliCommand::version;
        if (parser.isSet(QStringLiteral("address"))) {
            const auto address = parse_download_address(option_value(parser, QStringLiteral("address")));
            if (!address)
                return usage_error(QStringLiteral("--address must be a whole number from 0 to 255, not \"%1\"")
                                       .arg(option_value(parser, QStringLiteral("address"))));
            o.flash_address = *address;
        }
        if (flash) {
            if (pos.size() != 1)
                return usage_error(QStringLiteral("flash needs one FILE"));
            o.file = pos.first();
            if (parser.isSet(QStringLiteral("packet"))) {
                const QString len = option_value(parser, QStringLiteral("packet"));
                if (!QStringList{QStringLiteral("1024"), QStringLiteral("512"), QStringLiteral("256"),
                                 QStringLiteral("128")}
                         .contains(len))
                    return usage_error(QStringLiteral("--packet must be 1024, 512, 256 or 128, not \"%1\"").arg(len));
                o.packet_len = len.toInt();
            }
            const QStringList speeds{QStringLiteral("default"), QStringLiteral("middle"), QStringLiteral("high")};
            const QString speed = option_value(parser, QStringLiteral("speed"));
            if (parser.isSet(QStringLiteral("speed")) && !speeds.contains(speed))
                return usage_error(QStringLiteral("--speed must be default, middle or high, not \"%1\"").arg(speed));
            o.speed_slider = qMax(0, speeds.indexOf(speed));
            o.carry_on = parser.isSet(QStringLiteral("continue"));
        } else if (!pos.isEmpty()) {
            return usage_error(QStringLiteral("version takes no arguments"));
        }
    } else if (name == QLatin1String("wave")) {
        o.command = CliCommand::wave;
        o.csv_path = option_value(parser, QStringLiteral("csv"));
        o.png_path = option_value(parser, QStringLiteral("png"));
        if (o.csv_path.isEmpty() && o.png_path.isEmpty())
            return usage_error(QStringLiteral("wave needs --csv FILE or --png FILE"));
        const QString view = parser.isSet(QStringLiteral("view")) ? option_value(parser, QStringLiteral("view"))
                                                                  : QStringLiteral("auto");
        int page = 0;
        if (auto e = whole_option(parser, QStringLiteral("page"), 0, 1000, page))
            return usage_error(*e);
        if (view == QLatin1String("auto"))
            o.wave_mode = 0;
        else if (view == QLatin1String("compressed"))
            o.wave_mode = 1;
        else if (view == QLatin1String("max"))
            o.wave_mode = 1000 + page * 320;
        else
            return usage_error(QStringLiteral("--view must be auto, compressed or max, not \"%1\"").arg(view));
        if (parser.isSet(QStringLiteral("page")) && view != QLatin1String("max"))
            return usage_error(QStringLiteral("--page belongs to --view max"));
    } else if (name == QLatin1String("freq")) {
        o.command = CliCommand::freq;
        const QString what = pos.value(0);
        if (what == QLatin1String("auto") && pos.size() == 1)
            o.fre_mode = FreAuto;
        else if (what == QLatin1String("default") && pos.size() == 1)
            o.fre_mode = FreDefault;
        else if (what == QLatin1String("query") && pos.size() == 1)
            o.fre_mode = FreQuery;
        else if (what == QLatin1String("custom") && pos.size() == 2) {
            const auto divisor = parse_whole(pos[1]);
            if (!divisor || *divisor < 1 || *divisor > 255)
                return usage_error(
                    QStringLiteral("the divisor must be a whole number from 1 to 255, not \"%1\"").arg(pos[1]));
            o.fre_mode = FreCustom;
            o.divisor = int(*divisor);
        } else {
            return usage_error(QStringLiteral("freq needs auto, custom DIVISOR, default or query"));
        }
    } else if (name == QLatin1String("switch")) {
        o.command = CliCommand::switch_output;
        int threshold = 0;
        if (auto e = whole_option(parser, QStringLiteral("threshold"), 0, 65535, threshold))
            return usage_error(*e);
        if (parser.isSet(QStringLiteral("threshold")))
            o.threshold_mm = threshold;
        if (parser.isSet(QStringLiteral("polarity"))) {
            const QString level = option_value(parser, QStringLiteral("polarity"));
            if (level == QLatin1String("high"))
                o.polarity_index = 0;
            else if (level == QLatin1String("low"))
                o.polarity_index = 1;
            else
                return usage_error(QStringLiteral("--polarity must be high or low, not \"%1\"").arg(level));
        }
        if (!o.threshold_mm && !o.polarity_index)
            return usage_error(QStringLiteral("switch needs --threshold MM or --polarity high|low"));
        if (!pos.isEmpty())
            return usage_error(QStringLiteral("switch takes no arguments"));
    }
    // One pair of output files per call.
    if (o.command == CliCommand::wave && o.ports.size() > 1)
        return usage_error(QStringLiteral("wave takes one --port"));
    ParsedCli result;
    result.options = o;
    return result;
}
