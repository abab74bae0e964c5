#pragma once
#include <QByteArray>
#include <QVariantList>
#include <QVector>
#include <optional>

// The sensor's evaluation of one echo and its identity as numbers, decoded once from the
// two records. The window's texts and the CSV are both made from these.

struct WaveIdentity {
    int family = 1;
    int subtype = 1;   // 1: entry 5 is a blind zone, 2: a side lobe
    QByteArray model;  // raw text fields, zero padding included
    QByteArray firmware;
    QByteArray hardware;
    int temperature_tenths = 0;  // tenths of a degree Celsius
};
// Nothing for an information record shorter than 10 entries.
std::optional<WaveIdentity> wave_identity(const QVariantList &wave_info);

struct WaveEvaluation {
    bool quartered = false;  // time values come in quarters of a microsecond
    double flight_time_us = 0;
    double distance_mm = 0;
    double gain = 0;
    double signal_quality_mv = 0;
    std::optional<double> blind_zone_us;  // subtype 1
    std::optional<double> side_lobe_mv;   // subtype 2
    double noise_floor_mv = 0;
    double echo_count = 0;
    double start_time_us = 0;  // the returned window
    double end_time_us = 0;
    int samples = 0;
    std::optional<qint64> division_us;    // time per horizontal division; none without samples
    std::optional<int> position_percent;  // end of the window within the record; none for a span of 0
};
// Nothing for an echo record shorter than 16 entries. `family` and `subtype` are those
// of the last information reply (the ones the record was scaled with).
std::optional<WaveEvaluation> wave_evaluation(const QVector<double> &cal_val, int family, int subtype);
