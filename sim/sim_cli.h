#pragma once
#include "sim/sim_options.h"

#include <QString>
#include <QStringList>

namespace sim {

struct CliResult {
    Options options;
    bool help = false;
    QString error;  // empty when the arguments were understood
};

// What the program runs with when no option says otherwise; unlike a bare Options it
// streams a moving target.
Options command_line_defaults();

// Command-line arguments (without the program name) to options, from command_line_defaults().
CliResult parse_command_line(const QStringList &arguments);

// The text of --help.
QString command_line_help();

// "0200=1,rw", "0100=distance": hex register address, then a value (decimal or 0x…)
// or "distance", and ",rw" for a writable register.
bool parse_register_option(const QString &text, HoldingRegister *reg);

// A whole number in decimal or with a 0x prefix, within [low, high].
bool parse_number(const QString &text, long low, long high, long *value);

}  // namespace sim
