// The trend of tab 0 and `sensor-cli read --stats`: statistics over a stretch of the ring
// agree with the frames in it, counted one by one, and the thinned points keep to the
// frames they stand for.
#include "fuzz/rules.h"
#include "protocols/reading_stats.h"

#include <QVector>
#include <algorithm>
#include <cmath>

namespace {

// Relative tolerance above 1 and absolute below it: a b of 40000 allows a difference of 0.04, a b
// of 0.5 allows 1e-6.
bool close_to(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); }

// The statistics of `frames` within [from, to], counted one by one.
void check_stats(const ReadingStats &s, const QVector<TrendFrame> &frames, double from, double to, int channels)
{
    int count = 0, failed = 0;
    double first = 0, last = 0;
    for (const TrendFrame &f : frames) {
        if (f.time_s < from || f.time_s > to)
            continue;
        if (!f.valid) {
            ++failed;
            continue;
        }
        // Only valid frames move first and last, so a failed frame at either edge does not stretch
        // the time the rate is taken over.
        if (count++ == 0)
            first = f.time_s;
        last = f.time_s;
    }
    FUZZ_CHECK(s.count == count && s.failed == failed && s.channels == channels);
    // Five valid frames over 0.02 s make four intervals, so 200 Hz; a single frame, or several at
    // one time, gives 0.
    FUZZ_CHECK(close_to(s.rate_hz, count >= 2 && last > first ? (count - 1) / (last - first) : 0.0));
    // With no valid frame the channels are left unchecked, which also keeps sum / count from
    // dividing by zero.
    for (int c = 0; c < channels && count > 0; ++c) {
        double low = 1e9, high = -1, sum = 0;
        for (const TrendFrame &f : frames)
            if (f.valid && f.time_s >= from && f.time_s <= to) {
                const double v = f.values[size_t(c)];
                low = std::min(low, v);
                high = std::max(high, v);
                sum += v;
            }
        const ChannelStats &ch = s.channel[size_t(c)];
        FUZZ_CHECK(ch.min == low && ch.max == high && close_to(ch.mean, sum / count));
        FUZZ_CHECK(ch.deviation >= 0 && (count >= 2 || ch.deviation == 0));
        // Two readings 0 and 10 deviate by 5, or by 7.07 with an n - 1 divisor; either stays
        // within their range of 10.
        FUZZ_CHECK(ch.deviation <= (high - low) + 1e-6);
    }
}

// from and to are frame indices here, to excluded, unlike the inclusive times of check_stats.
void check_points(const TrendRing &ring, int from, int to, int channel, double end, double span, int columns)
{
    const std::vector<TrendPoint> points = trend_points(ring, from, to, channel, end, span, columns);
    int valid = 0;
    for (int i = from; i < to; ++i)
        valid += ring.at(i).valid ? 1 : 0;
    // With 3 columns, up to 6 valid frames must come back one for one; beyond that, at most 12
    // points. A zero span, where from equals to in time, must not thin at all.
    if (valid <= 2 * columns || span <= 0)
        FUZZ_CHECK(int(points.size()) == valid);
    else
        FUZZ_CHECK(int(points.size()) <= 4 * columns);
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            FUZZ_CHECK(points[i].x >= points[i - 1].x);
        // Every point is a valid frame's reading, at its time.
        bool found = false;
        for (int k = from; k < to && !found; ++k) {
            const TrendFrame &f = ring.at(k);
            // Compared exactly: x has to be this same subtraction and y an unaltered reading, so
            // an averaged point would fail.
            found = f.valid && f.time_s - end == points[i].x && f.values[size_t(channel)] == points[i].y;
        }
        FUZZ_CHECK(found);
    }
}

}  // namespace

void trend_rule(FuzzInput &in)
{
    const int capacity = 1 + in.byte() % 64;
    const int channels = in.byte() & 1 ? 4 : 1;
    TrendRing ring(capacity);
    QVector<TrendFrame> kept;  // the frames the ring is to hold
    double now = in.in_range(0, 100000) * 0.01;
    for (int n = in.byte(); n > 0 && !in.empty(); --n) {
        const uint8_t how = in.byte();
        // Bit 0 marks a failed frame, the other bits step time by 0 to 0.635 s. Time never goes
        // back, which the search by time below relies on.
        now += (how >> 1) * 0.005;  // frames come at any pace, several at one time too
        TrendFrame frame;
        frame.time_s = now;
        frame.valid = !(how & 1);
        for (int c = 0; c < channels; ++c)
            frame.values[size_t(c)] = in.u16();
        ring.add(frame);
        kept.append(frame);
        // Drops the oldest frame once capacity is passed, as the ring must.
        if (kept.size() > capacity)
            kept.removeFirst();
    }
    FUZZ_CHECK(ring.size() == kept.size());
    for (int queries = in.byte() % 8; queries > 0; --queries) {
        const double from = now - in.u16() * 0.01;
        const double to = from + in.u16() * 0.01;
        const ReadingStats stats = ring.stats(from, to, channels);
        check_stats(stats, kept, from, to, channels);
        const int first = ring.first_at_or_after(from);
        // These three checks pin the index to the first frame not before from, or to size() when
        // there is none.
        FUZZ_CHECK(first >= 0 && first <= ring.size());
        FUZZ_CHECK(first == ring.size() || ring.at(first).time_s >= from);
        FUZZ_CHECK(first == 0 || ring.at(first - 1).time_s < from);
        FUZZ_CHECK(!reading_stats_line(stats, queries & 1).isEmpty());
        const int last = first + (ring.size() > first ? in.byte() % (ring.size() - first + 1) : 0);
        check_points(ring, first, last, in.byte() % channels, now, to - from, 1 + in.byte() % 16);
    }
    ReadingStatsAccumulator overall(channels);
    for (const TrendFrame &f : kept)
        f.valid ? overall.add_reading(f.time_s, f.values) : overall.add_failed();
    const ReadingStats whole = overall.result();
    check_stats(whole, kept, -1e300, 1e300, channels);
    // Must also hold when no frame was kept: a NaN from 0 / 0 would fail both comparisons.
    FUZZ_CHECK(whole.failed_percent() >= 0 && whole.failed_percent() <= 100);
}
