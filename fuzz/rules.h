#pragma once
#include "fuzz/fuzz_input.h"

#include <cstdint>

// The pure rules behind what the window and sensor-cli show and when the link acts, each
// given values from the input within the range its callers can give, and checked against
// what it promises.
enum class Rule : uint8_t { trend, wave_csv, freshness, frame_timing, cycle_limits, assistant_send, count };

void trend_rule(FuzzInput &in);
void wave_csv_rule(FuzzInput &in);
void freshness_rule(FuzzInput &in);
void frame_timing_rule(FuzzInput &in);
void cycle_limits_rule(FuzzInput &in);
void assistant_send_rule(FuzzInput &in);
