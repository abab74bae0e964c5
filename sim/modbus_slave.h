#pragma once
#include "sim/sim_options.h"

#include <QByteArray>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace sim {

// Modbus RTU slave over a holding-register map, functions 3 and 6. Requests reach it
// already CRC-checked. It answers requests to its own address or to 0xFF; address 0
// is a broadcast write that is carried out without a reply.
class ModbusSlave {
public:
    void load(const std::vector<HoldingRegister> &registers);
    void set_register(const HoldingRegister &reg);
    std::optional<HoldingRegister> find(uint16_t address) const;
    std::vector<HoldingRegister> registers() const;

    // The reply frame with a correct CRC (low byte first), or empty for no reply.
    // `distance` is what registers that follow the distance read as.
    QByteArray answer(const QByteArray &request, const Options &options, uint16_t distance);

    // How late (ms) the next reply leaves: the option's lateness, or with a range one of
    // its own from a fixed sequence, so that a run can be repeated.
    int next_reply_delay_ms(const Options &options);

private:
    QByteArray read_reply(uint8_t address, uint16_t first, uint16_t count, const Options &options,
                          uint16_t distance) const;
    uint16_t value_of(const HoldingRegister &reg, uint16_t distance) const;

    std::map<uint16_t, HoldingRegister> map_;
    std::minstd_rand lateness_;
};

}  // namespace sim
