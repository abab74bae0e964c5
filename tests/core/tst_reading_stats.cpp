// Statistics of distance readings (shared by tab 0's trend and sensor-cli read --stats),
// the bounded ring of the trend, the thinning of its points and the statistics line.
#include <QtTest>

#include "protocols/reading_stats.h"

#include <cmath>

namespace {

// Runs known series of distance readings through the statistics and compares the results with
// figures worked out by hand. ReadingStatsAccumulator takes readings and failures one by one and
// its result feeds reading_stats_line, while TrendRing holds timed frames from which stats and
// trend_points pick a stretch. A failed frame counts as failed but never adds a value to a mean or
// a point to the trend. Reading is the form the tables use: a time in seconds and four channel
// values, zero where not given.
struct Reading {
    double time;
    std::array<uint16_t, 4> values;
};
using Readings = QVector<Reading>;

}  // namespace

// Needed for a table column of this type, and it has to stand outside the unnamed namespace
// because it specializes a Qt template.
Q_DECLARE_METATYPE(Readings)

class TestReadingStats : public QObject {
    Q_OBJECT
private slots:
    void accumulator_data();
    void accumulator();
    void ring_keeps_the_newest_up_to_its_capacity();
    void ring_stats_cover_the_time_asked_data();
    void ring_stats_cover_the_time_asked();
    void points_thin_without_losing_a_spike_data();
    void points_thin_without_losing_a_spike();
    void stats_line_data();
    void stats_line();
};

void TestReadingStats::accumulator_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<Readings>("readings");
    QTest::addColumn<int>("failed");
    // The rate counts intervals, not readings: the ramp has four readings over 0.03 s, so 3 / 0.03
    // = 100 Hz. A single reading has no interval and gives 0.
    QTest::addColumn<double>("rate_hz");
    // The deviation divides by the count less one. In the drop-out row the mean is 1000 and the
    // squares are 250000 + 1000000 + 250000 = 1500000, halved to 750000 before the root.
    QTest::addColumn<QVector<double>>("min_max_mean_sd");  // per channel, four numbers each
    // The share is taken of readings and failures together: one failure beside four readings is 1
    // / 5 = 20 %.
    QTest::addColumn<double>("failed_percent");

    // With no frame at all each figure is 0, not the result of a division by zero.
    QTest::newRow("nothing") << 1 << Readings{} << 0 << 0.0 << QVector<double>{0, 0, 0, 0} << 0.0;
    QTest::newRow("only failures") << 1 << Readings{} << 3 << 0.0 << QVector<double>{0, 0, 0, 0} << 100.0;
    QTest::newRow("one reading: no rate, no deviation")
        << 1 << Readings{{5.0, {1200}}} << 0 << 0.0 << QVector<double>{1200, 1200, 1200, 0} << 0.0;
    // 1000, 1010, 1020, 1030 every 10 ms: mean 1015, sample deviation sqrt(500/3).
    QTest::newRow("ramp at 100 Hz") << 1 << Readings{{0.00, {1000}}, {0.01, {1010}}, {0.02, {1020}}, {0.03, {1030}}}
                                    << 1 << 100.0 << QVector<double>{1000, 1030, 1015, std::sqrt(500.0 / 3)} << 20.0;
    // A drop-out to 0 among steady readings pulls the minimum and widens the spread.
    QTest::newRow("drop-out") << 1 << Readings{{1.0, {1500}}, {1.5, {0}}, {2.0, {1500}}} << 0 << 2.0
                              << QVector<double>{0, 1500, 1000, std::sqrt(750000.0)} << 0.0;
    // Large equal readings: no cancellation error in the deviation.
    QTest::newRow("steady 65535") << 1 << Readings{{0, {65535}}, {1, {65535}}, {2, {65535}}} << 0 << 1.0
                                  << QVector<double>{65535, 65535, 65535, 0} << 0.0;
    // Channels 1 and 3 mirror each other and channel 2 is steady, so values mixed up between
    // channels would show in the deviations.
    QTest::newRow("four channels apart") << 4 << Readings{{0.0, {100, 200, 300, 400}}, {0.5, {300, 200, 100, 0}}} << 2
                                         << 2.0 << QVector<double>{100, 300, 200, std::sqrt(20000.0),
                                                                   200, 200, 200, 0,
                                                                   100, 300, 200, std::sqrt(20000.0),
                                                                   0,   400, 200, std::sqrt(80000.0)}
                                         << 50.0;
}

void TestReadingStats::accumulator()
{
    QFETCH(int, channels);
    QFETCH(Readings, readings);
    QFETCH(int, failed);
    QFETCH(double, rate_hz);
    QFETCH(QVector<double>, min_max_mean_sd);
    QFETCH(double, failed_percent);

    ReadingStatsAccumulator acc(channels);
    // Failures carry no time, so adding them ahead of the readings must leave the rate unchanged.
    for (int i = 0; i < failed; ++i)
        acc.add_failed();
    for (const Reading &r : readings)
        acc.add_reading(r.time, r.values);
    const ReadingStats s = acc.result();
    QCOMPARE(s.channels, channels);
    QCOMPARE(s.count, readings.size());
    QCOMPARE(s.failed, failed);
    QVERIFY2(std::abs(s.rate_hz - rate_hz) < 1e-9, qPrintable(QString::number(s.rate_hz)));
    QVERIFY(std::abs(s.failed_percent() - failed_percent) < 1e-9);
    for (int c = 0; c < channels; ++c) {
        const ChannelStats &ch = s.channel[size_t(c)];
        // The expected numbers lie flat, four to a channel, so channel c starts at 4 * c.
        const double *want = min_max_mean_sd.constData() + 4 * c;
        const double got[] = {ch.min, ch.max, ch.mean, ch.deviation};
        for (int k = 0; k < 4; ++k)
            QVERIFY2(std::abs(got[k] - want[k]) < 1e-6,
                     qPrintable(
                         QStringLiteral("channel %1 field %2: %3, not %4").arg(c + 1).arg(k).arg(got[k]).arg(want[k])));
    }
}

void TestReadingStats::ring_keeps_the_newest_up_to_its_capacity()
{
    QCOMPARE(TrendRing().capacity(), 10 * 60 * 100);  // ten minutes at 100 Hz
    TrendRing ring(5);
    for (int i = 0; i < 12; ++i)
        ring.add({i * 0.01, {uint16_t(i)}, true});
    QCOMPARE(ring.size(), 5);
    // Twelve readings go into five places, so 0 to 6 are pushed out. Index 0 is the oldest one
    // left, 12 - 5 = 7.
    QCOMPARE(int(ring.at(0).values[0]), 7);
    QCOMPARE(int(ring.newest().values[0]), 11);
    ring.clear();
    QVERIFY(ring.empty());
}

void TestReadingStats::ring_stats_cover_the_time_asked_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("failed");
    QTest::addColumn<double>("mean");
    // Readings 0..9 at 0 s .. 9 s, with the frames at 3 s and 7 s failed.
    QTest::newRow("all") << -1.0 << 100.0 << 8 << 2 << (0 + 1 + 2 + 4 + 5 + 6 + 8 + 9) / 8.0;
    // Both ends belong to the window: 6, 7, 8 and 9 s are four frames, of which the one at 7 s
    // failed, leaving three readings with a mean of 23 / 3.
    QTest::newRow("last 3 s, bounds included") << 6.0 << 9.0 << 3 << 1 << (6 + 8 + 9) / 3.0;
    // A window without frames gives a mean of 0 rather than a failure.
    QTest::newRow("before the first") << -5.0 << -1.0 << 0 << 0 << 0.0;
}

void TestReadingStats::ring_stats_cover_the_time_asked()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, count);
    QFETCH(int, failed);
    QFETCH(double, mean);
    TrendRing ring;
    for (int i = 0; i < 10; ++i)
        ring.add({double(i), {uint16_t(i)}, i != 3 && i != 7});
    const ReadingStats s = ring.stats(from, to, 1);
    QCOMPARE(s.count, count);
    QCOMPARE(s.failed, failed);
    QVERIFY(std::abs(s.channel[0].mean - mean) < 1e-9);
}

void TestReadingStats::points_thin_without_losing_a_spike_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("thinned");
    QTest::newRow("few: every reading") << 100 << 400 << false;
    // 800 readings in 400 columns are two each, the most that is still drawn without thinning.
    QTest::newRow("exactly two a column") << 800 << 400 << false;
    QTest::newRow("ten minutes into 400 columns") << 60000 << 400 << true;
}

void TestReadingStats::points_thin_without_losing_a_spike()
{
    QFETCH(int, frames);
    QFETCH(int, columns);
    QFETCH(bool, thinned);
    TrendRing ring;
    const double span = frames * 0.01;
    // For 100 frames these are 33, 50 and 25: different from each other and never the first or
    // last frame, whose places are checked at the end.
    const int spike = frames / 3, drop = frames / 2, failed = frames / 4;
    for (int i = 0; i < frames; ++i) {
        // The ordinary values stay between 1000 and 1006, so 9000 and 0 can only come from the
        // spike and the drop.
        const uint16_t v = i == spike ? 9000 : i == drop ? 0 : uint16_t(1000 + i % 7);
        ring.add({i * 0.01, {v}, i != failed});
    }
    const double end = ring.newest().time_s;
    const auto points = trend_points(ring, 0, ring.size(), 0, end, span, columns);
    // A thinned trend may keep up to four points a column: at most 1600 here, out of 60000 frames.
    if (thinned)
        QVERIFY(int(points.size()) <= 4 * columns);
    else
        QCOMPARE(int(points.size()), frames - 1);  // all but the failed frame
    double max = 0, min = 1e9, last_x = -1e9;
    for (const TrendPoint &p : points) {
        QVERIFY2(p.x >= last_x, "points in time order");
        // x is the time relative to the newest reading, so it runs from the left edge at -span up
        // to 0.
        QVERIFY(p.x <= 0 && p.x >= -span);
        last_x = p.x;
        max = std::max(max, p.y);
        min = std::min(min, p.y);
    }
    // Both extremes are single frames. Taking every nth reading or averaging a column would lose
    // them.
    QCOMPARE(max, 9000.0);
    QCOMPARE(min, 0.0);
    QCOMPARE(points.back().x, 0.0);
    // The oldest reading is at 0 s and so lies at -end, one step of 0.01 s inside the left edge.
    QCOMPARE(points.front().x, -end);
}

void TestReadingStats::stats_line_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("line");
    QTest::newRow("Chinese, one channel")
        << 0 << 1
        << QString::fromUtf8(u8"3个读数  2.0 Hz  失败1（25.0%）\n最小1000  最大1020  平均1010.0  标准差10.0 mm");
    QTest::newRow("English, one channel")
        << 1 << 1
        << QStringLiteral("3 readings, 2.0 Hz, failed 1 (25.0%)\nmin 1000, max 1020, mean 1010.0, sd 10.0 mm");
    // With four channels the line has mean and deviation only; the count, rate, failures and
    // extremes are left out.
    QTest::newRow("Chinese, four channels")
        << 0 << 4 << QString::fromUtf8(u8"平均±标准差 mm  1: 1010.0±10.0  2: 0.0±0.0  3: 7.0±0.0  4: 0.0±0.0");
    QTest::newRow("English, four channels")
        << 1 << 4 << QString::fromUtf8(u8"mean±sd mm  1: 1010.0±10.0  2: 0.0±0.0  3: 7.0±0.0  4: 0.0±0.0");
}

void TestReadingStats::stats_line()
{
    QFETCH(int, language);
    QFETCH(int, channels);
    QFETCH(QString, line);
    ReadingStatsAccumulator acc(channels);
    // Three readings over 1 s are two intervals, hence 2.0 Hz, and one failure in four frames is
    // 25 %. The deviation of 1000, 1010 and 1020 is sqrt(200 / 2) = 10.
    acc.add_reading(10.0, {1000, 0, 7, 0});
    acc.add_failed();
    acc.add_reading(10.5, {1010, 0, 7, 0});
    acc.add_reading(11.0, {1020, 0, 7, 0});
    QCOMPARE(reading_stats_line(acc.result(), language), line);
}

QTEST_APPLESS_MAIN(TestReadingStats)
#include "tst_reading_stats.moc"
