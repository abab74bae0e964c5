#pragma once
#include "sim/bootloader_unit.h"
#include "sim/echo_unit.h"
#include "sim/frequency_unit.h"
#include "sim/modbus_slave.h"
#include "sim/request_decoder.h"
#include "sim/sim_options.h"

#include <QByteArray>

namespace sim {

// What the sensor knows and how it answers, free of ports, threads and clocks: one
// decoded request in, the reply bytes out (with the fault options applied).
class SensorDevice {
public:
    void reset(const Options &options);

    // The reply to a request; empty when the sensor stays quiet.
    QByteArray answer(const DecodedRequest &request, const Options &options);

    // One measurement frame as the output mode gives it (one or four channels).
    QByteArray measurement_frame(const Options &options) const;
    // The next frame sent by itself or on a trigger; a moving target moves one step first.
    QByteArray stream_frame(const Options &options);
    // The one-channel reading now: the moving target's, or the configured distance.
    uint16_t distance(const Options &options) const;

    ModbusSlave &modbus() { return modbus_; }
    const ModbusSlave &modbus() const { return modbus_; }
    const FrequencyUnit &frequency() const { return frequency_; }
    BootloaderUnit &bootloader() { return bootloader_; }
    const BootloaderUnit &bootloader() const { return bootloader_; }
    int switch_threshold() const { return threshold_; }
    int switch_polarity() const { return polarity_; }

private:
    QByteArray answer_switch(const QByteArray &request, const Options &options);
    QByteArray answer_packet(const QByteArray &request, const Options &options);

    ModbusSlave modbus_;
    FrequencyUnit frequency_;
    BootloaderUnit bootloader_;
    EchoUnit echo_;
    int moving_ = -1;     // the moving target's distance; -1 until it first moves
    int heading_ = 1;     // +1 away, -1 closer
    int threshold_ = -1;  // last threshold written; -1 before any
    int polarity_ = -1;   // last polarity byte written; -1 before any
};

}  // namespace sim
