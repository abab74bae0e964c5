#pragma once
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PortJob;

// One option of a subcommand, as --help lists it and the parser takes it.
struct OptionSpec {
    const char *name;        // long name, without the dashes
    const char *value_name;  // nullptr: a switch without value
    const char *help;
    char short_name = 0;  // 0: no short form
};

// One positional argument as --help lists it.
struct PositionalSpec {
    const char *name;
    const char *help;
};

// What every subcommand that talks to sensors shares, read before its own options.
struct CommonOptions {
    QStringList ports;    // as given, for the output
    QStringList devices;  // the device each port resolves to, in the same order
    int baud = 9600;
    bool json = false;   // one JSON object per event on standard output
    bool trace = false;  // every byte both ways on standard error
    int verbosity = 0;   // -1 quiet, 0 normal, 1 verbose
};

// Negative numbers are values here, never options ("modbus set 0x200 -5"): they reach
// the parser behind this mark, and the reader takes it off again.
constexpr QChar kNegativeMark(0xE000);

// A subcommand's options as the parser found them.
class OptionReader {
public:
    explicit OptionReader(const QCommandLineParser &parser, QStringList positional);
    bool is_set(const char *name) const;
    QString value(const char *name) const;
    const QStringList &positional() const { return positional_; }
    // A whole number option within [low, high] into `out` (left alone when not given);
    // the usage text when it is no such number.
    std::optional<QString> whole(const char *name, long long low, long long high, int &out) const;

private:
    const QCommandLineParser &parser_;
    QStringList positional_;
};

// What a subcommand's options make: a usage error, a job for each port, or work that
// needs no port.
struct CommandPlan {
    QString usage_error;  // not empty: bad usage, nothing runs
    std::function<std::unique_ptr<PortJob>()> make_job;
    std::function<int()> run;  // a subcommand without a port: its exit code
    QString output_header;     // the line above the first result on standard output

    static CommandPlan refuse(const QString &why)
    {
        CommandPlan plan;
        plan.usage_error = why;
        return plan;
    }
};

// One sensor-cli subcommand: one row of the table in subcommands.cpp. Everything about
// it lives in its own file: the row, its options, how it reads them and its job.
struct Subcommand {
    const char *name;
    const char *arguments;  // the positional part of the usage line
    const char *summary;
    bool needs_port;  // takes --port (repeatable), --baud, --json, --trace, -q, -v
    bool needs_gui;   // draws with QtGui, which needs a QGuiApplication
    std::vector<OptionSpec> options;
    std::vector<PositionalSpec> positionals;
    // Reads the options once, before any port opens: every usage error is found here.
    CommandPlan (*read)(const OptionReader &options, const CommonOptions &common);
};

// The table, in the order --help lists it.
const std::vector<const Subcommand *> &subcommands();
const Subcommand *find_subcommand(const QString &name);

// A whole number as an engineer types it: decimal, or hexadecimal with 0x. Leading zeros
// stay decimal ("0100" is 100), unlike strtol's octal.
std::optional<long long> parse_whole(const QString &text);
