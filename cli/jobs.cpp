/*
 * Maps the parsed command to a newly made job, which the caller owns and which has yet to be
 * started. Both Modbus commands share one job class.
 */
#include "cli/jobs.h"

#include "cli/flash_job.h"
#include "cli/modbus_job.h"
#include "cli/parameter_jobs.h"
#include "cli/read_job.h"
#include "cli/wave_job.h"

std::unique_ptr<PortJob> make_job(const CliOptions &options)
{
    switch (options.command) {
    case CliCommand::read: return std::make_unique<ReadJob>(options);
    case CliCommand::modbus_get:
    case CliCommand::modbus_set: return std::make_unique<ModbusJob>(options);
    case CliCommand::flash: return std::make_unique<FlashJob>(options);
    case CliCommand::version: return std::make_unique<VersionJob>(options);
    case CliCommand::wave: return std::make_unique<WaveJob>(options);
    case CliCommand::freq: return std::make_unique<FreqJob>(options);
    case CliCommand::switch_output: return std::make_unique<SwitchJob>(options);
    case CliCommand::ports: break;  // needs no port: main() lists them
    }
    // Callers must expect null for a command without a job, as with `ports`.
    return nullptr;
}
