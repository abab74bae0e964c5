// ports: the ports the window would offer, one a line.
#include "cli/reporter.h"
#include "cli/subcommand.h"
#include "link/port_enumeration.h"

namespace {

CommandPlan read_ports(const OptionReader &options, const CommonOptions &)
{
    if (!options.positional().isEmpty())
        return CommandPlan::refuse(QStringLiteral("ports takes no arguments"));
    CommandPlan plan;
    // The ports are looked up when the plan runs, not while the options are read.
    plan.run = [] {
        PortEnumeration enumeration;
        const QStringList ports = enumeration.ports();
        // With no ports nothing is printed and the exit code is 0; print_text() would turn the
        // empty text into a blank line.
        return ports.isEmpty() ? 0 : Reporter::print_text(ports.join(QLatin1Char('\n')));
    };
    return plan;
}

}  // namespace

const Subcommand &ports_command()
{
    static const Subcommand row{"ports", "",         "List the serial ports the window would offer.", false, false, {},
                                {},      &read_ports};
    return row;
}
