#include "protocols/modbus_read_match.h"

#include "protocols/byte_fields.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint8_t kRead = 0x03;
constexpr uint8_t kReadException = 0x83;
constexpr int kReplyOverhead = 5;  // address, function, byte count, CRC
constexpr int kExceptionSize = 5;

// How long a read that cannot be told apart waits for the unanswered replies: four
// time-outs, but at least a second (sensors busy measuring have been seen answering 0.3 to
// 0.4 s late, more than a short time-out) and at most ten (a long time-out must not stop
// the sweep for minutes).
constexpr double kHeldTimeOuts = 4.0;
constexpr double kShortestHold = 1.0;
constexpr double kLongestHold = 10.0;

// The values of `wanted` in a reply to `read` (which holds it).
QVector<uint16_t> values_of(const QByteArray &frame, const ModbusBlock &read, const ModbusBlock &wanted)
{
    QVector<uint16_t> values;
    const int from = wanted.first - read.first;
    for (int i = 0; i < wanted.count; ++i)
        values << be16_at(frame, 3 + 2 * (from + i));
    return values;
}

}  // namespace

int ModbusReadMatch::held_cycles(double timeout_seconds)
{
    if (!(timeout_seconds > 0.0) || std::isinf(timeout_seconds))
        return int(kHeldTimeOuts);
    const double hold = std::clamp(kHeldTimeOuts * timeout_seconds, kShortestHold, kLongestHold);
    return std::max(1, int(std::ceil(hold / timeout_seconds - 1e-9)));
}

bool ModbusReadMatch::size_unanswered(int count) const
{
    return std::any_of(unanswered_.begin(), unanswered_.end(),
                       [count](const Request &r) { return r.read.count == count; });
}

std::optional<ModbusBlock> ModbusReadMatch::next_read(const ModbusBlock &wanted, const QSet<uint16_t> &known) const
{
    // Each unanswered request rules out one size, so a free one is at most that many
    // registers larger.
    for (int extra = 0; extra <= unanswered() && wanted.count + extra <= kModbusLongestRead; ++extra) {
        if (size_unanswered(wanted.count + extra))
            continue;
        for (int before = 0; before <= extra; ++before) {
            const int first = wanted.first - before;
            const int last = wanted.last() + extra - before;
            if (first < 0 || last > 0xFFFF)
                continue;
            bool all_known = true;
            for (int reg = first; reg <= last && all_known; ++reg)
                all_known = (reg >= wanted.first && reg <= wanted.last()) || known.contains(uint16_t(reg));
            if (all_known)
                return ModbusBlock{uint16_t(first), wanted.count + extra};
        }
    }
    return std::nullopt;
}

void ModbusReadMatch::sent(const ModbusBlock &read, const ModbusBlock &wanted)
{
    unanswered_.push_back({read, wanted});
    waiting_ = true;
}

void ModbusReadMatch::missed() { waiting_ = false; }

void ModbusReadMatch::forget()
{
    unanswered_.clear();
    waiting_ = false;
}

ModbusMatch ModbusReadMatch::take(const QByteArray &frame)
{
    ModbusMatch match;
    const int size = frame.size();
    const uint8_t function = byte_at(frame, 1);
    if (size == kExceptionSize && function == kReadException) {
        // An exception names no size: it is known to answer only a request that waits alone.
        if (waiting_ && unanswered() == 1) {
            forget();
            match.fate = ModbusFate::Exception;
            match.exception_code = byte_at(frame, 2);
            return match;
        }
        ++unmatched_;
        return match;
    }
    const int bytes = byte_at(frame, 2);
    if (size < kReplyOverhead + 2 || function != kRead || bytes != size - kReplyOverhead || bytes % 2 != 0) {
        ++unmatched_;
        return match;
    }
    const int count = bytes / 2;
    const auto it = std::find_if(unanswered_.begin(), unanswered_.end(),
                                 [count](const Request &r) { return r.read.count == count; });
    if (it == unanswered_.end()) {
        // A single register's request waiting alone takes a longer reply's last register, as
        // the register table always has: nothing else can have asked for it.
        if (waiting_ && unanswered() == 1 && unanswered_.front().read.count == 1 && count > 1) {
            forget();
            match.fate = ModbusFate::Answer;
            match.values << be16_at(frame, size - 4);
            return match;
        }
        ++unmatched_;
        return match;
    }
    // Every request before the one it answers has lost its reply: the sensor answers in order.
    const Request answered = *it;
    const bool now_waiting = waiting_ && it + 1 == unanswered_.end();
    unanswered_.erase(unanswered_.begin(), it + 1);
    if (!now_waiting) {
        ++late_;
        match.fate = ModbusFate::Late;
        return match;
    }
    waiting_ = false;
    match.fate = ModbusFate::Answer;
    match.values = values_of(frame, answered.read, answered.wanted);
    return match;
}
