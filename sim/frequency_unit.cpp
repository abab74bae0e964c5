/*
 * Simulates a sensor that sets its working frequency on command: automatically, by divisor, or
 * back to the default. An automatic selection has no timer; it advances with the starting command
 * and with each query after it, until progress_ has reached the configured steps. current_ goes
 * out in every reply and, apart from reset(), changes only when a selection finishes or a setting
 * command succeeds.
 */
#include "sim/frequency_unit.h"

#include "protocols/byte_fields.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint8_t kStatusSuccess = 1;
constexpr uint8_t kStatusFailed = 0;
constexpr uint8_t kFullSuccess = 10;  // shown as 100 %
constexpr int kClock = 4800;          // hundredths of MHz divided by the clock divisor

}  // namespace

void FrequencyUnit::reset(const Options &options)
{
    current_ = options.default_frequency;
    selecting_ = false;
    progress_ = 0;
}

QByteArray FrequencyUnit::payload(uint8_t success, uint8_t step, uint8_t status) const
{
    QByteArray bytes;
    bytes.append(char(success));
    bytes.append(char(0));  // failure count
    bytes.append(char(step));
    bytes.append(char(status));
    append_be16(bytes, current_);
    return bytes;
}

QByteArray FrequencyUnit::progress_reply(const Options &options)
{
    const int steps = std::max(1, options.auto_steps);
    if (progress_ >= steps) {
        selecting_ = false;
        current_ = options.auto_frequency;
        return payload(kFullSuccess, 0, kStatusSuccess);
    }
    ++progress_;
    // Dividing by steps + 1 keeps a running selection below 10: four steps report 2, 4, 6 and 8,
    // and the next query reports 10.
    const int success = progress_ * kFullSuccess / (steps + 1);
    return payload(uint8_t(success), 1, options.progress_status);
}

std::optional<QByteArray> FrequencyUnit::answer(uint8_t sub_command, uint8_t divisor, const Options &options)
{
    switch (sub_command) {
    case kAutomatic:
        selecting_ = true;
        progress_ = 0;
        return progress_reply(options);
    case kQuery:
        if (selecting_)
            return progress_reply(options);
        return payload(0, 0, kStatusSuccess);
    case kCustom:
        // Refused before the division below; a running selection goes on.
        if (divisor == 0)
            return payload(0, 0, kStatusFailed);
        selecting_ = false;
        // Divisor 10 gives 480, that is 4.80 MHz. With another status the frequency stays, but the
        // selection has ended.
        if (options.frequency_status == kStatusSuccess)
            current_ = uint16_t(kClock / divisor);
        return payload(0, 0, options.frequency_status);
    case kRestoreDefault:
        selecting_ = false;
        if (options.frequency_status == kStatusSuccess)
            current_ = options.default_frequency;
        return payload(0, 0, options.frequency_status);
    default: return std::nullopt;
    }
}

}  // namespace sim
