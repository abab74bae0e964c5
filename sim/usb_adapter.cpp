/*
 * Works out when bytes on a serial line reach the program if an adapter collects them first.
 * Accepted items queue behind one another, and no byte is moved by a clock: arrivals are computed
 * from a segment's start and character time. release takes out what a full packet or a timer tick
 * lets go, and next_release names the moment to call it again. configure sets the grid the ticks
 * fall on.
 */
#include "sim/usb_adapter.h"

#include <algorithm>

namespace sim {

int UsbAdapter::Segment::arrived_by(Clock::time_point t) const
{
    if (t < start + char_time)
        return 0;
    if (char_time <= Clock::duration::zero())
        return item.bytes.size();
    return int(std::min<int64_t>(item.bytes.size(), (t - start) / char_time));
}

void UsbAdapter::configure(Clock::duration period, int packet_bytes, Clock::time_point origin)
{
    // This may be called on every pass: without the early return last_tick_ would fall back to the
    // origin and a tick already served would release again.
    if (period_ == period && packet_bytes_ == packet_bytes && origin_ == origin)
        return;
    period_ = std::max(period, Clock::duration(std::chrono::milliseconds(1)));
    packet_bytes_ = std::max(0, packet_bytes);
    origin_ = origin;
    last_tick_ = origin;
}

void UsbAdapter::accept(Item item, Clock::time_point start, Clock::duration char_time)
{
    if (item.bytes.isEmpty())
        return;
    Segment segment{std::move(item), std::max(start, line_free_), char_time};
    line_free_ = segment.arrival(segment.item.bytes.size() - 1);
    segments_.push_back(std::move(segment));
}

int UsbAdapter::waiting_by(Clock::time_point t) const
{
    int waiting = 0;
    for (const Segment &s : segments_) {
        const int arrived = s.arrived_by(t);
        waiting += arrived - s.taken;
        if (arrived < s.item.bytes.size())
            break;  // later segments follow this one on the line
    }
    return waiting;
}

void UsbAdapter::hand_over(int bytes, Clock::time_point now, std::vector<Item> *out)
{
    while (bytes > 0 && !segments_.empty()) {
        Segment &s = segments_.front();
        const int take = std::min(bytes, s.item.bytes.size() - s.taken);
        out->push_back(Item{now, s.item.kind, s.item.bytes.mid(s.taken, take), s.item.rate});
        s.taken += take;
        bytes -= take;
        if (s.taken == s.item.bytes.size())
            segments_.pop_front();
    }
}

UsbAdapter::Clock::time_point UsbAdapter::tick_at_or_after(Clock::time_point t) const
{
    if (t <= origin_)
        return origin_;
    // Rounds up to the grid: with a 16 ms period from origin 0, 17 ms gives 32 ms, while 16 ms
    // stays 16 ms.
    const auto ticks = (t - origin_ + period_ - Clock::duration(1)) / period_;
    return origin_ + period_ * ticks;
}

std::vector<UsbAdapter::Item> UsbAdapter::release(Clock::time_point now)
{
    std::vector<Item> out;
    // A full packet leaves as soon as its last byte is in.
    if (packet_bytes_ > 0)
        while (waiting_by(now) >= packet_bytes_)
            hand_over(packet_bytes_, now, &out);
    // The latency timer: everything in by the last tick leaves.
    const Clock::time_point tick = now < origin_ ? origin_ : tick_at_or_after(now + Clock::duration(1)) - period_;
    // The tick is the last one at or before now: 16 ms and 20 ms both give 16 ms. Packets may
    // already have taken later bytes; the count can then be negative, and nothing moves.
    if (tick > last_tick_) {
        last_tick_ = tick;
        hand_over(waiting_by(tick), now, &out);
    }
    return out;
}

std::optional<UsbAdapter::Clock::time_point> UsbAdapter::next_release() const
{
    if (segments_.empty())
        return std::nullopt;
    const Segment &front = segments_.front();
    const Clock::time_point first = front.arrival(front.taken);
    // A tick already served is passed over, or the caller would be given a time gone by.
    Clock::time_point next = tick_at_or_after(std::max(first, last_tick_ + Clock::duration(1)));
    if (packet_bytes_ > 0) {
        // The arrival of the byte that fills a packet.
        int needed = packet_bytes_;
        for (const Segment &s : segments_) {
            const int left = s.item.bytes.size() - s.taken;
            if (needed <= left) {
                next = std::min(next, s.arrival(s.taken + needed - 1));
                break;
            }
            needed -= left;
        }
    }
    return next;
}

void UsbAdapter::clear()
{
    segments_.clear();
    line_free_ = Clock::time_point{};
}

}  // namespace sim
