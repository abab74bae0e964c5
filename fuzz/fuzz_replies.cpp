// The decoders behind the line's checks: the fuzzer's replies get a right length and CRC
// or byte sum (fixups.h) and meet the state they answer (scenarios.h). Any crash, hang,
// sanitizer report or broken property is a fault.
#include "fuzz/scenarios.h"
#include "terminal/trace.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silence_trace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    switch (Scenario(in.byte() % uint8_t(Scenario::count))) {
    case Scenario::bootloader: run_scenario<BootloaderScenario, BootloaderSetup>(in); break;
    case Scenario::modbus: run_scenario<ModbusScenario, ModbusSetup>(in); break;
    case Scenario::frequency: run_scenario<FrequencyScenario, FrequencySetup>(in); break;
    case Scenario::wave: run_scenario<WaveScenario, WaveSetup>(in); break;
    case Scenario::measurement: run_scenario<MeasurementScenario, MeasurementSetup>(in); break;
    case Scenario::switch_output: run_scenario<SwitchScenario, SwitchSetup>(in); break;
    case Scenario::count: break;
    }
    return 0;
}
