/*
 * Turns a capture into CSV text: first key,value lines for the identity, the evaluation and the
 * view, each left out when not known, then one row per sample. Values of the key lines pass
 * through csv_field. The echo's measured values are formatted by wave_number_text, as the window's
 * texts are, so both cut decimals alike.
 */
#include "wave/wave_csv.h"

#include "protocols/escaped_text.h"
#include "wave/wave_axes.h"
#include "wave/wave_view.h"

#include <QStringList>

namespace {

// A value as a CSV field: quoted when it holds a comma, a quote or a line break.
QString csv_field(const QString &value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n')))
        return value;
    QString quoted = value;
    // Inner quotes are doubled before the outer ones go on, or those would be doubled too: a"b
    // becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A text field without the zero bytes that pad it, other unprintable bytes made visible.
QString text_field(QByteArray bytes)
{
    // Only zeros at the end go; one between other bytes stays for escaped_text. A field of nothing
    // but zeros becomes empty.
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return escaped_text(bytes);
}

}  // namespace

// A window from 100 to 420 with 320 samples has a step of 1, so sample 5 lies at 105 and the last
// one, 319, at 419, one step before the end. Without samples the start is returned, which avoids a
// division by zero.
double wave_sample_time_us(const WaveEvaluation &e, int index)
{
    // Samples are spread evenly over the returned window.
    return e.samples > 0 ? e.start_time_us + (e.end_time_us - e.start_time_us) / e.samples * index : e.start_time_us;
}

QString wave_csv(const WaveCapture &capture)
{
    QStringList lines;
    const auto add = [&lines](const char *key, const QString &value) {
        lines << QLatin1String(key) + QLatin1Char(',') + csv_field(value);
    };
    if (const auto &id = capture.identity) {
        add("family", QString::number(id->family));
        add("subtype", QString::number(id->subtype));
        add("model", text_field(id->model));
        add("firmware", text_field(id->firmware));
        add("hardware", text_field(id->hardware));
        add("temperature_c", wave_temperature_number(id->temperature_tenths));
    }
    if (const auto &e = capture.evaluation) {
        const auto time = [&](double v) { return wave_number_text(v, e->quartered); };
        const auto plain = [](double v) { return wave_number_text(v, false); };
        add("distance_mm", plain(e->distance_mm));
        add("flight_time_us", time(e->flight_time_us));
        add("gain", plain(e->gain));
        add("signal_quality_mv", plain(e->signal_quality_mv));
        if (e->blind_zone_us)
            add("blind_zone_us", time(*e->blind_zone_us));
        if (e->side_lobe_mv)
            add("side_lobe_mv", plain(*e->side_lobe_mv));
        add("noise_floor_mv", plain(e->noise_floor_mv));
        add("echo_count", plain(e->echo_count));
        add("start_time_us", time(e->start_time_us));
        // Both scale lines go together: without samples there is no time per division, and the
        // millivolts are left out with it.
        if (e->division_us) {
            add("division_us", QString::number(*e->division_us));
            add("division_mv", QString::number(kWaveYDivisionMv));
        }
        if (e->position_percent)
            add("position_percent", QString::number(*e->position_percent));
    }
    if (!capture.view.isEmpty())
        add("view", capture.view);
    add("samples", QString::number(capture.samples.size()));
    lines << QString() << QStringLiteral("index,value,time_us");
    const bool timed = capture.evaluation.has_value();
    for (int i = 0; i < capture.samples.size(); ++i) {
        // The comma after the value stays even without a time, so each row has three columns.
        QString row = QStringLiteral("%1,%2,").arg(i).arg(capture.samples[i]);
        // Ten digits, as the default six would shorten 12345.25.
        if (timed)
            row += QString::number(wave_sample_time_us(*capture.evaluation, i), 'g', 10);
        lines << row;
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
