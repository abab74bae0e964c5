/*
 * Turns sensor-cli's arguments into a ParsedCli: an invocation to run, a text to print, or a usage
 * error. The first argument is matched by hand against help, version and the subcommand names, and
 * only then is a QCommandLineParser built from the option tables of the subcommand found. The
 * common options are read and checked before the subcommand's own reader runs, because that reader
 * receives them. Failures travel as optional strings or inside the plan, and parse_cli passes each
 * through usage_error. Nothing is printed here; the texts go back to the caller.
 */
#include "cli/cli_options.h"

#include "cli/exit_codes.h"
#include "link/port_location.h"

#include <QRegularExpression>

namespace {

const QString kProgram = QStringLiteral("sensor-cli");

QString overview()
{
    QString text = QStringLiteral("Usage: %1 COMMAND [options]\n\n"
                                  "Drives ultrasonic distance sensors over a serial line with the protocol engines\n"
                                  "of Sensor Assistant, without a window.\n\nCommands:\n")
                       .arg(kProgram);
    // Names are padded to ten characters, so the summary after "flash" starts in column 13; a name
    // longer than that would push its summary out of line.
    for (const Subcommand *c : subcommands())
        text += QStringLiteral("  %1%2\n")
                    .arg(QString::fromLatin1(c->name).leftJustified(10), QString::fromLatin1(c->summary));
    // The defaults and exit codes in this text are typed by hand: a change to ExitCode in
    // cli/exit_codes.h has to be repeated here.
    text += QStringLiteral("\nEvery command takes --help. Common options: -p, --port DEVICE (repeatable: one\n"
                           "link per port, run side by side), -b, --baud RATE (9600), --json (one JSON object\n"
                           "per event on standard output), --trace (every byte both ways on standard error),\n"
                           "-q, --quiet, -v, --verbose. -V, --version prints the version of %1.\n\n"
                           "Exit codes: 0 success, 2 bad usage, 3 port cannot be opened, 4 no reply from the\n"
                           "sensor, 5 the sensor reported an error, 6 data mismatch, a result not written or\n"
                           "interrupted. With several ports the code is that of the first port (in the order\n"
                           "given) that failed.\n")
                .arg(kProgram);
    return text;
}

// Keeps the complaint twice: "no command given" stays bare in reason, while text becomes
// "sensor-cli: no command given (see sensor-cli --help)".
ParsedCli usage_error(const QString &why, bool json)
{
    ParsedCli result;
    result.exit_code = exit_value(ExitCode::usage);
    // Both values go into one arg() call, so a "%1" that the user typed and that is quoted in why
    // is not taken for a placeholder.
    result.text = QStringLiteral("%1: %2 (see %1 --help)").arg(kProgram, why);
    result.reason = why;
    result.json = json;
    return result;
}

// --json among arguments the parser could not read: as far as they show it.
bool json_among(const QStringList &args)
{
    for (const QString &arg : args) {
        // What follows "--" is positional, so a "--json" there is not the switch.
        if (arg == QLatin1String("--"))
            break;
        // The single-dash spelling counts too, because parse_cli sets the parser to read -json as
        // --json.
        if (arg == QLatin1String("--json") || arg == QLatin1String("-json"))
            return true;
    }
    return false;
}

ParsedCli print(const QString &text)
{
    ParsedCli result;
    result.text = text;
    return result;
}

// Makes one table row into a parser option. A row without value_name becomes a plain switch; with
// one, the option demands a value.
QCommandLineOption option_of(const OptionSpec &spec)
{
    QStringList names{QString::fromLatin1(spec.name)};
    if (spec.short_name)
        names.prepend(QString(QLatin1Char(spec.short_name)));
    if (spec.value_name)
        return QCommandLineOption(names, QString::fromUtf8(spec.help), QString::fromLatin1(spec.value_name));
    return QCommandLineOption(names, QString::fromUtf8(spec.help));
}

// --port, --baud and the output switches. The devices are resolved here, so that one
// sensor named twice (a link and its device, or the same name again) is refused before
// any port opens.
std::optional<QString> read_common(const OptionReader &reader, const QStringList &ports, CommonOptions &common)
{
    common.ports = ports;
    if (common.ports.isEmpty())
        return QStringLiteral("--port is required");
    if (common.ports.contains(QString()))
        return QStringLiteral("--port needs a device name, not \"\"");
    if (auto e = reader.whole("baud", 1, 4000000, common.baud))
        return e;
    // Ports and devices grow in step, so an index found in devices also names the port that gave
    // it. With a device first and a link to it second, i = 1 finds first = 0; the names differ, so
    // the message shows both and the device they share.
    for (int i = 0; i < common.ports.size(); ++i) {
        const QString device = port_device(common.ports[i]);
        const int first = common.devices.indexOf(device);
        if (first >= 0)
            return common.ports[first] == common.ports[i]
                ? QStringLiteral("the port %1 is named twice").arg(common.ports[i])
                : QStringLiteral("%1 and %2 are the same device (%3)")
                      .arg(common.ports[first], common.ports[i], device);
        common.devices << device;
    }
    common.json = reader.is_set("json");
    common.trace = reader.is_set("trace");
    if (reader.is_set("quiet") && reader.is_set("verbose"))
        return QStringLiteral("--quiet and --verbose exclude each other");
    common.verbosity = reader.is_set("quiet") ? -1 : (reader.is_set("verbose") ? 1 : 0);
    return std::nullopt;
}

}  // namespace

const std::vector<OptionSpec> &common_options()
{
    static const std::vector<OptionSpec> options{
        {"port", "DEVICE", "Serial device (repeatable for several sensors).", 'p'},
        {"baud", "RATE", "Line speed in bit/s (default 9600).", 'b'},
        {"json", nullptr, "One JSON object per event on standard output."},
        {"trace", nullptr, "Every byte both ways on standard error, as the window's traffic log shows it."},
        {"quiet", nullptr, "No progress bars and no summary table; results and errors only.", 'q'},
        {"verbose", nullptr, "Also say how each port ended when it succeeded.", 'v'},
    };
    return options;
}

QString cli_version_text() { return QStringLiteral("%1 %2").arg(kProgram, QStringLiteral(SA_VERSION)); }

ParsedCli parse_cli(const QStringList &args)
{
    // A provisional answer, for errors met before the parser has succeeded; the parser's own
    // answer replaces it below.
    bool json = json_among(args);
    if (args.isEmpty())
        return usage_error(QStringLiteral("no command given"), json);
    const QString name = args.first();
    // These words count only as the first argument; after a subcommand, --help and --version go
    // through the parser, and a bare "help" is a positional argument.
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help"))
        return print(overview());
    if (name == QLatin1String("--version") || name == QLatin1String("-V"))
        return print(cli_version_text());
    const Subcommand *sub = find_subcommand(name);
    if (!sub)
        return usage_error(QStringLiteral("unknown command \"%1\"").arg(name), json);

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QString::fromLatin1(sub->summary));
    const QCommandLineOption help_option({QStringLiteral("h"), QStringLiteral("help")},
                                         QStringLiteral("Show this help."));
    const QCommandLineOption version_option({QStringLiteral("V"), QStringLiteral("version")},
                                            QStringLiteral("Show the version of sensor-cli."));
    parser.addOption(help_option);
    parser.addOption(version_option);
    if (sub->needs_port)
        for (const OptionSpec &spec : common_options())
            parser.addOption(option_of(spec));
    // A subcommand's option names must differ from the common ones and from those of help and
    // version, since addOption refuses a name already taken.
    for (const OptionSpec &spec : sub->options)
        parser.addOption(option_of(spec));
    for (const PositionalSpec &positional : sub->positionals)
        parser.addPositionalArgument(QString::fromLatin1(positional.name), QString::fromUtf8(positional.help));

    // An argument such as "-5" would be read as an option. The mark put in front makes it an
    // ordinary word or value, and it has to be taken off again wherever the argument is read.
    const QRegularExpression negative(QStringLiteral("^-[0-9]"));
    QStringList argv = args;
    // The parser skips the first element as the program's name, so the subcommand's name is folded
    // into it and does not turn up among the positional arguments.
    argv[0] = kProgram + QLatin1Char(' ') + name;
    for (int i = 1; i < argv.size(); ++i)
        if (argv[i].contains(negative))
            argv[i].prepend(kNegativeMark);
    // parse() reports failure to the caller, where process() would print the message and exit by
    // itself.
    if (!parser.parse(argv))
        return usage_error(parser.errorText(), json);
    // --json is registered only for commands that need a port; needs_port is tested first so that
    // the parser is not asked about an option it does not know.
    json = sub->needs_port && parser.isSet(QStringLiteral("json"));
    // Answered before any required option is checked, so "flash --help" works without --port or
    // FILE; an unknown option beside it has already failed in parse().
    if (parser.isSet(help_option)) {
        QString text = parser.helpText();
        // Without the multiline option "^" matches only at the start of the text, so just the
        // first line is replaced. trimmed() drops the space left when a subcommand takes no
        // arguments.
        text.replace(QRegularExpression(QStringLiteral("^Usage: [^\\n]*")),
                     QStringLiteral("Usage: %1 %2 [options] %3")
                         .arg(kProgram, name, QString::fromLatin1(sub->arguments))
                         .trimmed());
        return print(text);
    }
    if (parser.isSet(version_option))
        return print(cli_version_text());

    // Takes the mark off again, so "-5" reaches the subcommand as it was typed.
    QStringList positional = parser.positionalArguments();
    for (QString &arg : positional)
        if (arg.startsWith(kNegativeMark))
            arg.remove(0, 1);
    const OptionReader reader(parser, positional);
    Invocation invocation;
    invocation.command = sub;
    if (sub->needs_port) {
        // These values come straight from the parser, not through the reader, so their marks are
        // removed here before the names are compared or resolved to devices.
        QStringList ports = parser.values(QStringLiteral("port"));
        for (QString &port : ports)
            if (port.startsWith(kNegativeMark))
                port.remove(0, 1);
        if (auto e = read_common(reader, ports, invocation.common))
            return usage_error(*e, json);
    }
    // Must follow read_common: read_flash, for one, looks up the recorded flash of each port in
    // common.ports for --continue. For a command without a port, common keeps its defaults.
    invocation.plan = sub->read(reader, invocation.common);
    if (!invocation.plan.usage_error.isEmpty())
        return usage_error(invocation.plan.usage_error, json);
    // A filled invocation is what tells the caller to run something; text stays empty and
    // exit_code stays 0.
    ParsedCli result;
    result.invocation = std::move(invocation);
    return result;
}
