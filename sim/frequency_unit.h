#pragma once
#include "sim/sim_options.h"

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace sim {

// The transducer frequency of the sensor and its automatic selection. An automatic
// request starts a selection; the selection then advances once per query, reporting
// step 1 with a growing success count, and ends with step 0 and the chosen frequency.
class FrequencyUnit {
public:
    static constexpr uint8_t kRestoreDefault = 0x01;
    static constexpr uint8_t kAutomatic = 0x02;
    static constexpr uint8_t kQuery = 0x03;
    static constexpr uint8_t kCustom = 0x04;

    void reset(const Options &options);

    // Reply payload (success count, failure count, step, status, frequency high, low)
    // for a request, or nothing for an unknown sub-command.
    std::optional<QByteArray> answer(uint8_t sub_command, uint8_t divisor, const Options &options);

    uint16_t current() const { return current_; }
    bool selecting() const { return selecting_; }

private:
    QByteArray payload(uint8_t success, uint8_t step, uint8_t status) const;
    QByteArray progress_reply(const Options &options);

    uint16_t current_ = 300;
    bool selecting_ = false;
    int progress_ = 0;  // progress replies given in the running selection
};

}  // namespace sim
