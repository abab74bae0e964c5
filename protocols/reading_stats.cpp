/*
 * Gathers distance readings into statistics and thins them for drawing. TrendRing::stats looks up
 * the first frame of a time window, feeds the frames up to its end into a fresh accumulator, and
 * returns the result that reading_stats_line turns into text. trend_points reads the same ring but
 * picks frames by index. Frames must be added in time order, since both the lookup and the slicing
 * rely on it.
 */
#include "protocols/reading_stats.h"

#include "ui/own_texts.h"

#include <algorithm>
#include <cmath>

double ReadingStats::failed_percent() const
{
    const int frames = count + failed;
    return frames > 0 ? 100.0 * failed / frames : 0.0;
}

ReadingStatsAccumulator::ReadingStatsAccumulator(int channels) : channels_(std::clamp(channels, 1, 4)) {}

void ReadingStatsAccumulator::add_reading(double time_s, const std::array<uint16_t, 4> &values)
{
    // Only valid readings move the first and last time, so failed frames don't stretch the span
    // behind the rate.
    if (count_ == 0)
        first_time_ = time_s;
    last_time_ = time_s;
    ++count_;
    for (size_t c = 0; c < size_t(channels_); ++c) {
        const double v = values[c];
        // The first reading sets both bounds; the initial zeros would otherwise stay as the
        // minimum.
        if (count_ == 1) {
            min_[c] = max_[c] = v;
        } else {
            min_[c] = std::min(min_[c], v);
            max_[c] = std::max(max_[c], v);
        }
        // The delta uses the old mean, the second factor below the new one, so this order matters.
        // Readings 10 and 14: delta 4, mean 12, squares 4 * 2 = 8, deviation sqrt(8 / 1) = 2.83.
        const double delta = v - mean_[c];
        mean_[c] += delta / count_;
        squares_[c] += delta * (v - mean_[c]);
    }
}

void ReadingStatsAccumulator::add_failed() { ++failed_; }

ReadingStats ReadingStatsAccumulator::result() const
{
    ReadingStats s;
    s.channels = channels_;
    s.count = count_;
    s.failed = failed_;
    const double span = last_time_ - first_time_;
    // n readings enclose n - 1 intervals: 101 readings over one second give 100 Hz.
    s.rate_hz = count_ >= 2 && span > 0 ? (count_ - 1) / span : 0.0;
    for (size_t c = 0; c < size_t(channels_); ++c) {
        ChannelStats &ch = s.channel[c];
        if (count_ == 0)
            continue;
        ch.min = min_[c];
        ch.max = max_[c];
        ch.mean = mean_[c];
        ch.deviation = count_ >= 2 ? std::sqrt(std::max(0.0, squares_[c] / (count_ - 1))) : 0.0;
    }
    return s;
}

TrendRing::TrendRing(int capacity) : capacity_(std::max(1, capacity)) {}

void TrendRing::add(const TrendFrame &frame)
{
    // The capacity is at least 1, so the deque is never empty when its front is dropped.
    if (int(frames_.size()) >= capacity_)
        frames_.pop_front();
    frames_.push_back(frame);
}

int TrendRing::first_at_or_after(double time_s) const
{
    const auto it = std::lower_bound(frames_.begin(), frames_.end(), time_s,
                                     [](const TrendFrame &f, double t) { return f.time_s < t; });
    return int(it - frames_.begin());
}

ReadingStats TrendRing::stats(double from_s, double to_s, int channels) const
{
    ReadingStatsAccumulator acc(channels);
    for (int i = first_at_or_after(from_s); i < size() && frames_[size_t(i)].time_s <= to_s; ++i) {
        const TrendFrame &f = frames_[size_t(i)];
        if (f.valid)
            acc.add_reading(f.time_s, f.values);
        else
            acc.add_failed();
    }
    return acc.result();
}

std::vector<TrendPoint> trend_points(const TrendRing &ring, int from, int to, int channel, double end_s, double span_s,
                                     int columns)
{
    std::vector<TrendPoint> points;
    const size_t ch = size_t(std::clamp(channel, 0, 3));
    const auto point = [&](int i) {
        const TrendFrame &f = ring.at(i);
        return TrendPoint{f.time_s - end_s, double(f.values[ch])};
    };
    int valid = 0;
    for (int i = from; i < to; ++i)
        valid += ring.at(i).valid ? 1 : 0;
    columns = std::max(1, columns);
    // A span of zero or less also ends here, which keeps the divisions below valid.
    if (valid <= 2 * columns || span_s <= 0) {
        points.reserve(size_t(valid));
        for (int i = from; i < to; ++i)
            if (ring.at(i).valid)
                points.push_back(point(i));
        return points;
    }
    points.reserve(size_t(4 * columns));
    // With end 100, span 10 and 5 columns, a frame at 93 falls into slice int(3 / 10 * 5) = 1.
    // Times outside the span are clamped into the first or last slice.
    const double start = end_s - span_s;
    int i = from;
    while (i < to) {
        // The slice of the frame at i, and every valid frame that falls into it.
        const int column = std::clamp(int((ring.at(i).time_s - start) / span_s * columns), 0, columns - 1);
        int first = -1, last = -1, low = -1, high = -1;
        for (; i < to; ++i) {
            const TrendFrame &f = ring.at(i);
            // Leaves i on the first frame of the next slice, where the outer loop resumes.
            if (std::clamp(int((f.time_s - start) / span_s * columns), 0, columns - 1) != column)
                break;
            if (!f.valid)
                continue;
            if (first < 0)
                first = low = high = i;
            last = i;
            if (f.values[ch] < ring.at(low).values[ch])
                low = i;
            if (f.values[ch] > ring.at(high).values[ch])
                high = i;
        }
        // A slice holding only failed frames adds no point.
        if (first < 0)
            continue;
        // Ordering low and high by index keeps the points in time order and puts repeats side by
        // side: 5, 5, 9, 9 yields frames 5 and 9.
        int picks[] = {first, std::min(low, high), std::max(low, high), last};
        int previous = -1;
        for (int pick : picks) {
            if (pick != previous)
                points.push_back(point(pick));
            previous = pick;
        }
    }
    return points;
}

QString reading_stats_line(const ReadingStats &s, int language)
{
    const auto one = [](double v) { return QString::number(v, 'f', 1); };
    if (s.channels == 1) {
        const ChannelStats &c = s.channel[0];
        // Each arg fills the lowest placeholder left, so this order must match the text's
        // numbering.
        return own_text(u8"趋势统计", language)
            .arg(s.count)
            .arg(one(s.rate_hz))
            .arg(c.min)
            .arg(c.max)
            .arg(one(c.mean))
            .arg(one(c.deviation))
            .arg(s.failed)
            .arg(one(s.failed_percent()));
    }
    QString line = own_text(u8"四通道统计", language);
    for (int i = 0; i < s.channels; ++i)
        line += QStringLiteral("  %1: %2±%3")
                    .arg(i + 1)
                    .arg(one(s.channel[size_t(i)].mean))
                    .arg(one(s.channel[size_t(i)].deviation));
    return line;
}
