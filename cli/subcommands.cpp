/*
 * Gathers the subcommand rows into one table and looks a row up by its name.
 */
#include "cli/subcommand.h"

// Each row is defined in its subcommand's own file.
const Subcommand &ports_command();
const Subcommand &read_command();
const Subcommand &modbus_command();
const Subcommand &flash_command();
const Subcommand &version_command();
const Subcommand &wave_command();
const Subcommand &freq_command();
const Subcommand &switch_command();

const std::vector<const Subcommand *> &subcommands()
{
    // Built on the first call. It keeps addresses only, so each row must outlive the table.
    static const std::vector<const Subcommand *> table{
        &ports_command(),   &read_command(), &modbus_command(), &flash_command(),
        &version_command(), &wave_command(), &freq_command(),   &switch_command(),
    };
    return table;
}

const Subcommand *find_subcommand(const QString &name)
{
    // The match is exact and case-sensitive: "Wave" finds no row and gives nullptr.
    for (const Subcommand *command : subcommands())
        if (name == QLatin1String(command->name))
            return command;
    return nullptr;
}
