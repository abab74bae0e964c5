#pragma once
#include <cstdint>

// The kinds of step of a scenario (scenarios.h), in the low two bits of a record's code.
namespace step {
constexpr uint8_t cycle = 0;   // a command cycle; body[0]: time passed since the last one, 10 ms units
constexpr uint8_t reply = 1;   // a reply, its length and checksum made right (fixups.h)
constexpr uint8_t raw = 2;     // a frame as it stands, for the checks themselves
constexpr uint8_t action = 3;  // something the user does; the argument says what, the body how
constexpr uint8_t kind(uint8_t code) { return code & 3; }
constexpr uint8_t argument(uint8_t code) { return code >> 2; }
constexpr uint8_t code(uint8_t kind, uint8_t argument = 0) { return uint8_t(argument << 2 | kind); }
}  // namespace step
