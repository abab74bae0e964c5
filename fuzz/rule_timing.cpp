// The link worker's timing (when a frame closes, when a command goes out, how long the
// thread sleeps) and the floors of the command cycles the user types.
#include "fuzz/rules.h"
#include "fuzz/scenario_setups.h"
#include "link/frame_timing.h"
#include "protocols/cycle_limits.h"

#include <cmath>

namespace {

// A line speed the window offers, or any that sensor-cli's --baud takes.
int baud_of(FuzzInput &in)
{
    const uint8_t which = in.byte();
    if (which < 128)
        return kWindowBauds[which % kWindowBauds.size()];
    return 1 + int((uint32_t(in.u16()) << 8 | in.byte()) % 4000000);
}

}  // namespace

void frame_timing_rule(FuzzInput &in)
{
    using namespace frame_timing;
    PassState pass;
    pass.now = 1 + in.u16() * 0.25 + in.u16() * 1e-5;
    pass.frame_bytes = in.byte() & 1 ? 0 : in.in_range(1, 65536);
    pass.last_rx = pass.now - in.u16() * 1e-4;
    const uint8_t how = in.byte();
    pass.gap = closing_silence(how & 1 ? 0.15 : 0.01, how & 2);
    FUZZ_CHECK(pass.gap >= 0.01 && (!(how & 2) || pass.gap >= kContinuationLimit));
    pass.sending = how & 4;
    pass.last_write = how & 8 ? 0.0 : pass.now - in.u16() * 1e-4;
    pass.cycle = how & 16 ? kNoCycle : checked_cycle(in.u16(), 1, kLongestPeriodMs);
    const int baud = baud_of(in);
    pass.quiet = request_quiet(baud);
    FUZZ_CHECK(pass.quiet > 0 && std::fabs(pass.quiet * baud - 35.0) < 1e-6);
    pass.writes_waiting = how & 32;
    const double longest = 0.001 + in.byte() * 1e-4;

    const double wait = next_wait(pass, longest);
    FUZZ_CHECK(wait >= 0 && wait <= longest);
    const auto something_due = [&pass](double at) {
        const bool quiet = line_quiet(at, pass.last_rx, pass.quiet);
        return frame_closes(at, pass.last_rx, pass.frame_bytes, pass.gap)
            || (pass.sending && cycle_due(at, pass.last_write, pass.cycle) && quiet) || (pass.writes_waiting && quiet);
    };
    // The thread never sleeps through what is due now, and never wakes early for nothing
    // (within a nanosecond: the sums of times round).
    if (wait > 1e-9)
        FUZZ_CHECK(!something_due(pass.now));
    if (wait < longest)
        FUZZ_CHECK(something_due(pass.now + wait + 1e-9));

    const int cap = in.in_range(1, 65536);
    const int incoming = in.in_range(-1, 65536);
    const int fits = bytes_before_cap(pass.frame_bytes, incoming, cap);
    FUZZ_CHECK(fits >= 0 && fits <= std::max(incoming, 0));
    FUZZ_CHECK(pass.frame_bytes + fits <= std::max(cap, pass.frame_bytes));
}

void cycle_limits_rule(FuzzInput &in)
{
    const uint8_t which = in.byte();
    int bytes = kMeasurementExchangeBytes;
    int baud = 0;
    if (which % 3 == 2) {
        // The assistant's: the send text is at most kMaxSendTextChars, four bytes each at most.
        bytes = assistant_exchange_bytes(in.u16() * 4 + in.byte() % 4);
        baud = kWindowBauds[in.byte() % kWindowBauds.size()];
    } else {
        bytes = which % 3 ? kModbusExchangeBytes : kMeasurementExchangeBytes;
        baud = baud_of(in);
    }
    const int floor = cycle_floor_ms(bytes, baud);
    FUZZ_CHECK(floor >= 1);
    // The floor leaves the gap and the exchange's line time, and not a millisecond more.
    const double needed = kShortGap + bytes * 10.0 / baud;
    FUZZ_CHECK(floor / 1000.0 >= needed - 1e-9 && (floor - 1) / 1000.0 < needed);
    FUZZ_CHECK(cycle_floor_ms(bytes + 1, baud) >= floor && cycle_floor_ms(bytes, baud + 1) <= floor);

    const int longest = which & 0x80 ? kLongestModbusTimeoutMs : kLongestPeriodMs;
    std::optional<qint64> ms;
    if (which & 0x40) {
        qint64 value = 0;
        for (int i = 0; i < 8; ++i)
            value = qint64(quint64(value) << 8 | in.byte());
        ms = which & 0x20 ? value : value % (2 * qint64(longest));
    }
    const double cycle = checked_cycle(ms, floor, longest);
    if (ms && *ms >= floor && *ms <= longest)
        FUZZ_CHECK(cycle == double(*ms) / 1000.0);
    else
        FUZZ_CHECK(std::isinf(cycle) && !frame_timing::cycle_due(1e9, 1.0, cycle));
}
