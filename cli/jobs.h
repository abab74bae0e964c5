#pragma once
#include "cli/cli_options.h"
#include "cli/port_job.h"

#include <memory>

// The job of a subcommand that talks to a sensor, for one port.
std::unique_ptr<PortJob> make_job(const CliOptions &options);
