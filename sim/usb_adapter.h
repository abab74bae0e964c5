#pragma once
#include "sim/output_schedule.h"

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

namespace sim {

// A USB serial adapter between the sensor's UART and the program. The sensor's bytes
// come off the line one character time apart; the adapter collects them and hands them
// over in batches: every period of its latency timer (16 ms on common chips), and at
// once whenever a USB packet's worth is waiting. A reply that straddles a tick reaches
// the program in pieces with a silence between them.
class UsbAdapter {
public:
    using Clock = std::chrono::steady_clock;
    using Item = OutputSchedule::Item;

    // `period` > 0; `packet_bytes` 0: the timer alone releases. Ticks fall on a grid
    // from `origin`.
    void configure(Clock::duration period, int packet_bytes, Clock::time_point origin);

    // `item` goes onto the line at `start` (or once the line is free), one byte every
    // `char_time`.
    void accept(Item item, Clock::time_point start, Clock::duration char_time);

    // What the adapter hands over at `now`, in order.
    std::vector<Item> release(Clock::time_point now);

    // When it hands something over next; nothing while it holds no byte.
    std::optional<Clock::time_point> next_release() const;

    bool empty() const { return segments_.empty(); }
    void clear();

private:
    struct Segment {
        Item item;
        Clock::time_point start;
        Clock::duration char_time;
        int taken = 0;  // bytes handed over already
        Clock::time_point arrival(int index) const { return start + char_time * (index + 1); }
        int arrived_by(Clock::time_point t) const;
    };
    int waiting_by(Clock::time_point t) const;  // arrived and not handed over
    void hand_over(int bytes, Clock::time_point now, std::vector<Item> *out);
    Clock::time_point tick_at_or_after(Clock::time_point t) const;

    Clock::duration period_{std::chrono::milliseconds(16)};
    int packet_bytes_ = 0;
    Clock::time_point origin_{};
    Clock::time_point last_tick_{};
    Clock::time_point line_free_{};
    std::deque<Segment> segments_;
};

}  // namespace sim
