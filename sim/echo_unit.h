#pragma once
#include "sim/sim_options.h"

#include <QByteArray>
#include <cstdint>

namespace sim {

// The sensor's echo record and identity. A record is 1600 samples, 10 us apart: a
// ring-down of the transducer at the start, an echo burst at the flight time of the
// target, and some noise. Times on the wire are in the family's units.
class EchoUnit {
public:
    static constexpr int kRecordSamples = 1600;
    static constexpr int kSampleUs = 10;
    static constexpr int kPageSamples = 320;  // a maximised view shows this many raw samples
    static constexpr int kRingDownSamples = 90;

    // Reply payload of the information request (code 0x30).
    QByteArray information(const Options &options) const;
    // Reply payload of the waveform request (code 0x31), for the target at `distance` mm.
    QByteArray waveform(const QByteArray &request_payload, const Options &options, uint16_t distance);

    // The whole record for a target at `distance` mm; successive records differ in noise.
    QByteArray record(uint16_t distance);

    static int flight_time_us(uint16_t distance);
    // Microseconds to the family's time units.
    static uint16_t to_units(double us, uint8_t family);

private:
    uint32_t noise_seed_ = 12345;
};

}  // namespace sim
