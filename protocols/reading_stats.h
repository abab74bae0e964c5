#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

// Statistics of distance readings over a stretch of time: how many, how often, their
// spread per channel, and how many frames failed their check. One accumulator serves
// the trend of tab 0 and `sensor-cli read --stats`; it keeps no readings itself.

struct ChannelStats {
    double min = 0;
    double max = 0;
    double mean = 0;
    double deviation = 0;  // sample standard deviation (n - 1); 0 below two readings
};

struct ReadingStats {
    int channels = 1;    // 1 or 4
    int count = 0;       // readings that passed their check
    int failed = 0;      // frames that failed it
    double rate_hz = 0;  // readings a second between the first and the last; 0 below two
    std::array<ChannelStats, 4> channel{};

    // Failed frames as a percentage of all frames (readings and failures); 0 without frames.
    double failed_percent() const;
};

class ReadingStatsAccumulator {
public:
    explicit ReadingStatsAccumulator(int channels = 1);
    void add_reading(double time_s, const std::array<uint16_t, 4> &values);
    void add_failed();
    ReadingStats result() const;

private:
    int channels_;
    int count_ = 0;
    int failed_ = 0;
    double first_time_ = 0;
    double last_time_ = 0;
    // Welford's running mean and sum of squared differences, per channel.
    std::array<double, 4> mean_{};
    std::array<double, 4> squares_{};
    std::array<double, 4> min_{};
    std::array<double, 4> max_{};
};

// One frame of tab 0 as the trend keeps it: its time on the link clock, its readings
// (zeros beyond the mode's channels) and whether it passed its check.
struct TrendFrame {
    double time_s = 0;
    std::array<uint16_t, 4> values{};
    bool valid = true;
};

// The frames of the last stretch of time, oldest first, never more than `capacity`
// (the oldest goes when a new one would exceed it).
class TrendRing {
public:
    // Ten minutes at 100 readings a second.
    static constexpr int kDefaultCapacity = 60000;

    explicit TrendRing(int capacity = kDefaultCapacity);
    void add(const TrendFrame &frame);
    void clear() { frames_.clear(); }
    int size() const { return int(frames_.size()); }
    int capacity() const { return capacity_; }
    bool empty() const { return frames_.empty(); }
    const TrendFrame &at(int i) const { return frames_[size_t(i)]; }
    const TrendFrame &newest() const { return frames_.back(); }
    // Index of the first frame at or after `time_s` (size() when there is none).
    int first_at_or_after(double time_s) const;
    // Statistics of the frames in [from_s, to_s].
    ReadingStats stats(double from_s, double to_s, int channels) const;

private:
    int capacity_;
    std::deque<TrendFrame> frames_;
};

// The readings of one channel in [from, to) as points to draw, time relative to
// `end_s`: all of them when there are at most 2 x `columns`, else the first, the lowest,
// the highest and the last of each of `columns` equal slices of the time, in time order,
// so a spike or a drop-out of a single reading is never lost by thinning.
struct TrendPoint {
    double x;
    double y;
};
std::vector<TrendPoint> trend_points(const TrendRing &ring, int from, int to, int channel, double end_s, double span_s,
                                     int columns);

// The statistics as the window shows them, in the language given (0 Chinese, 1 English):
// count, rate and failed frames, then min, max, mean and deviation (two lines) for one
// channel; the mean and deviation of each channel for four (one line).
QString reading_stats_line(const ReadingStats &stats, int language);
