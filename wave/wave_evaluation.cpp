/*
 * Gives the raw entries of the two records names and types, and derives the time per division and
 * the window's position from them. Nothing is scaled here: WaveDarw has already converted the
 * times of the echo record, so family only sets the quartered flag for the texts.
 */
#include "wave/wave_evaluation.h"

#include "wave/wave_axes.h"
#include "wave/wave_darw.h"
#include "wave/wave_view.h"

#include <QtGlobal>
#include <cmath>

namespace {

// The whole part of a value, as the scale label and the indicator take it.
qint64 whole(double value) { return qint64(std::trunc(value)); }

}  // namespace

std::optional<WaveIdentity> wave_identity(const QVariantList &wave_info)
{
    if (wave_info.size() < kWaveInfoRecordMinSize)
        return std::nullopt;
    using namespace wave_info_entry;
    WaveIdentity id;
    id.family = wave_info[family].toInt();
    id.subtype = wave_info[subtype].toInt();
    id.model = wave_info[model].toByteArray();
    id.firmware = wave_info[firmware].toByteArray();
    id.hardware = wave_info[hardware].toByteArray();
    id.temperature_tenths = wave_info[temperature].toInt();
    return id;
}

std::optional<WaveEvaluation> wave_evaluation(const QVector<double> &cal_val, int family, int subtype)
{
    if (cal_val.size() < kWaveEchoRecordMinSize)
        return std::nullopt;
    using namespace wave_entry;
    WaveEvaluation e;
    e.quartered = wave_family_quartered(family);
    e.flight_time_us = cal_val[flight_time];
    e.distance_mm = cal_val[distance];
    e.gain = cal_val[gain];
    e.signal_quality_mv = cal_val[signal_quality];
    // Other subtypes leave both empty, so neither the window's texts nor the CSV show entry 5.
    if (subtype == 1)
        e.blind_zone_us = cal_val[blind_or_side_lobe];
    else if (subtype == 2)
        e.side_lobe_mv = cal_val[blind_or_side_lobe];
    e.noise_floor_mv = cal_val[noise_floor];
    e.echo_count = cal_val[echo_count];
    e.start_time_us = cal_val[window_start];
    e.end_time_us = cal_val[window_end];
    // A 16-entry record has no sample count: like a record without samples.
    e.samples = cal_val.size() > sample_count ? int(cal_val[sample_count]) : 0;
    // A window of 1280 us with 320 samples has 4 us per sample, so 80 us per division of 20.
    if (e.samples != 0)
        e.division_us = whole((e.end_time_us - e.start_time_us) / e.samples * kWaveXDivisionPoints);
    // Both times carry the same scaling, so it cancels out: an end of 500 in a span of 1000 gives
    // 50. The limit is applied while the value is still 64 bits wide, before it narrows to int.
    if (cal_val[record_span] != 0) {
        const qint64 percent = whole(e.end_time_us / cal_val[record_span] * 100);
        e.position_percent = int(qBound<qint64>(0, percent, kWavePositionMax));
    }
    return e;
}
