#pragma once
#include "cli/subcommand.h"

#include <QString>
#include <QStringList>
#include <optional>

// One sensor-cli call, read from its arguments: the subcommand, the options every port
// shares, and what its own options make.
struct Invocation {
    const Subcommand *command = nullptr;
    CommonOptions common;
    CommandPlan plan;
};

// The result of parsing: something to run, or a text to print and an exit code (0 for
// --help and --version on standard output, 2 for bad usage on standard error).
struct ParsedCli {
    std::optional<Invocation> invocation;
    QString text;
    int exit_code = 0;
    QString reason;     // bad usage: why, without the program's name
    bool json = false;  // bad usage under --json: a final summary event says it too
};

// `args` without the program name. Every usage error is found here, once, before any
// port opens.
ParsedCli parse_cli(const QStringList &args);

// The options of every subcommand that talks to sensors (--port, --baud, ...).
const std::vector<OptionSpec> &common_options();

// "sensor-cli 1.0.3.2".
QString cli_version_text();
