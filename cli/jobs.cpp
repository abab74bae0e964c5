#include "cli/jobs.h"

#include "cli/flash_job.h"
#include "cli/modbus_job.h"
#include "cli/read_job.h"

std::unique_ptr<PortJob> make_job(const CliOptions &options)
{
    switch (options.command) {
    case CliCommand::read: return std::make_unique<ReadJob>(options);
    case CliCommand::modbus_get:
    case CliCommand::modbus_set: return std::make_unique<ModbusJob>(options);
    case CliCommand::flash: return std::make_unique<FlashJob>(options);
    case CliCommand::version: return std::make_unique<VersionJob>(options);
    default: return nullptr;
    }
}
