#include "cli/read_job.h"

#include "cli/sensor_link.h"
#include "protocols/cycle_limits.h"
#include "protocols/measurement.h"

#include <QJsonArray>

namespace {

// A streaming sensor sends several frames a second; a triggered one answers within its
// period. Silence longer than this (or ten periods) means no sensor is answering.
constexpr int kShortestSilenceMs = 3000;

}  // namespace

ReadJob::ReadJob(const CliOptions &options) : options_(options)
{
    silence_.setSingleShot(true);
    silence_.setInterval(qMax(kShortestSilenceMs, int(options.period_s * 10000)));
    connect(&silence_, &QTimer::timeout, this, [this] {
        end(ExitCode::no_reply, QStringLiteral("no reading for %1 s").arg(silence_.interval() / 1000.0));
    });
}

QString ReadJob::csv_line(double time_s, const std::array<uint16_t, 4> &values, int channels)
{
    QString line = QString::number(time_s, 'f', 3);
    for (int i = 0; i < channels; ++i)
        line += QLatin1Char(',') + QString::number(values[size_t(i)]);
    return line;
}

void ReadJob::start(SensorLink &link)
{
    link_ = &link;
    const MeasurementMode &mode = measurement_mode(options_.measurement_mode);
    if (mode.sends && mode.period_enabled) {
        const int floor_ms = cycle_floor_ms(kMeasurementExchangeBytes, options_.baud);
        if (options_.period_s * 1000.0 < floor_ms)
            return end(ExitCode::usage,
                       QStringLiteral("--period-ms must be at least %1 at %2 bit/s: the reply needs that long")
                           .arg(floor_ms)
                           .arg(options_.baud));
    }
    const int channels = mode.readings;
    connect(&link.bridge, &SingalBoxSignals::singal_lcdnum, this, [this, channels](int d1, int d2, int d3, int d4) {
        reading({uint16_t(d1), uint16_t(d2), uint16_t(d3), uint16_t(d4)}, channels);
    });
    connect(&link, &SensorLink::first_reading, this, [this](int value) { reading({uint16_t(value), 0, 0, 0}, 1); });
    link.snapshot.tab0_mode = options_.measurement_mode;
    link.snapshot.update([this](SnapshotValues &v) {
        v.sendcmd_cycle = options_.period_s;
        v.slave_addr = options_.module_address;
    });
    link.select_tab(TabId::Distance);
    since_start_.start();
    silence_.start();
    link.set_sending(mode.sends);
}

void ReadJob::reading(const std::array<uint16_t, 4> &values, int channels)
{
    if (ended())
        return;
    const double time_s = since_start_.elapsed() / 1000.0;
    emit output(csv_line(time_s, values, channels));
    QJsonArray readings;
    for (int i = 0; i < channels; ++i)
        readings.append(values[size_t(i)]);
    emit event({{QStringLiteral("event"), QStringLiteral("reading")},
                {QStringLiteral("time_s"), time_s},
                {QStringLiteral("mm"), readings}});
    silence_.start();
    if (options_.count > 0 && ++readings_ >= options_.count)
        end(ExitCode::ok, QStringLiteral("%1 readings").arg(readings_));
}

void ReadJob::interrupt() { end(ExitCode::interrupted, QStringLiteral("interrupted")); }

void ReadJob::on_end() { silence_.stop(); }
