// The pure rules (rules.h): the first byte picks the rule, the rest are its values. Any
// crash, sanitizer report or broken property is a fault.
#include "fuzz/rules.h"
#include "terminal/trace.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    silence_trace();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    switch (Rule(in.byte() % uint8_t(Rule::count))) {
    case Rule::trend: trend_rule(in); break;
    case Rule::wave_csv: wave_csv_rule(in); break;
    case Rule::freshness: freshness_rule(in); break;
    case Rule::frame_timing: frame_timing_rule(in); break;
    case Rule::cycle_limits: cycle_limits_rule(in); break;
    case Rule::assistant_send: assistant_send_rule(in); break;
    case Rule::count: break;
    }
    return 0;
}
