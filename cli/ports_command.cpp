// ports: the ports the window would offer, one a line.
#include "cli/subcommand.h"
#include "link/port_enumeration.h"

#include <cstdio>

namespace {

CommandPlan read_ports(const OptionReader &options, const CommonOptions &)
{
    if (!options.positional().isEmpty())
        return CommandPlan::refuse(QStringLiteral("ports takes no arguments"));
    CommandPlan plan;
    plan.run = [] {
        PortEnumeration enumeration;
        for (const QString &port : enumeration.ports())
            std::printf("%s\n", port.toLocal8Bit().constData());
        return 0;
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
