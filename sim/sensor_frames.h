#pragma once
#include "sim/sim_options.h"

#include <QByteArray>
#include <array>
#include <cstdint>

// The short fixed frames a sensor sends, built correctly; faults are applied on top
// (apply_trailer_faults) so that each fault can be switched on its own.
namespace sim {

// FF hi lo sum(0..2)
QByteArray one_channel_frame(uint16_t distance);
// FF + four readings + sum(0..8)
QByteArray four_channel_frame(const std::array<uint16_t, 4> &distances);
// 55 AA addr 01 hi lo sum(0..5)
QByteArray orvek_reply(uint8_t address, uint16_t distance);
// FB code|0x80 b2 b3 status sum(0..4): the acknowledgement of a switch-output command
QByteArray switch_acknowledgement(uint8_t command, uint8_t b2, uint8_t b3, uint8_t status);

enum class Trailer { Sum, Crc };

// Corrupts or reorders the checksum at the end of an outgoing frame, as the fault
// options ask: CRC high byte first, then a wrong checksum.
void apply_trailer_faults(QByteArray &frame, Trailer trailer, const Options &options);

}  // namespace sim
