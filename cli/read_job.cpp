/*
 * Reads distances from one sensor until a count is reached, the user interrupts or the sensor
 * falls silent. The option reader checks the command line and hands a copy of the options to a
 * factory for the job. The job hooks itself to the link's signals, sets up the measurement mode
 * and then lets the link send. Readings go through one method, which feeds the statistics, emits a
 * CSV line and a JSON event, and restarts the silence timer. Every ending passes through end(),
 * whose on_end() stops that timer and emits the statistics before finished().
 */
#include "cli/read_job.h"

#include "cli/sensor_link.h"
#include "cli/subcommand.h"
#include "protocols/cycle_limits.h"
#include "protocols/measurement.h"

#include <QJsonArray>
#include <QMap>

namespace {

// A streaming sensor sends several frames a second; a triggered one answers within its
// period. Silence longer than this (or ten periods) means no sensor is answering.
constexpr int kShortestSilenceMs = 3000;

// The numbers are the link's mode numbers, not positions in the list: 3 has no name here.
const QMap<QString, int> &mode_numbers()
{
    static const QMap<QString, int> modes = {{QStringLiteral("auto"), 0},         {QStringLiteral("trigger"), 1},
                                             {QStringLiteral("modbus"), 2},       {QStringLiteral("four-auto"), 4},
                                             {QStringLiteral("four-trigger"), 5}, {QStringLiteral("orvek"), 6}};
    return modes;
}

CommandPlan read_read(const OptionReader &reader, const CommonOptions &common)
{
    ReadOptions o;
    const QString mode = reader.value("mode");
    // Checked before the lookup below, whose fallback of 0 would quietly turn a misspelt mode into
    // auto.
    if (reader.is_set("mode") && !mode_numbers().contains(mode))
        return CommandPlan::refuse(
            QStringLiteral("--mode must be auto, trigger, modbus, orvek, four-auto or four-trigger, not \"%1\"")
                .arg(mode));
    o.measurement_mode = mode_numbers().value(mode, 0);
    int period_ms = 500;
    // The least count accepted is 1, which keeps 0 free to mean "until interrupted".
    if (auto e = reader.whole("count", 1, 1000000000, o.count))
        return CommandPlan::refuse(*e);
    if (auto e = reader.whole("period-ms", 1, kLongestPeriodMs, period_ms))
        return CommandPlan::refuse(*e);
    // The command line takes milliseconds and the job seconds: 500 becomes 0.5.
    o.period_s = period_ms / 1000.0;
    if (auto e = reader.whole("address", 0, 255, o.module_address))
        return CommandPlan::refuse(*e);
    o.stats = reader.is_set("stats");
    if (!reader.positional().isEmpty())
        return CommandPlan::refuse(
            QStringLiteral("read takes no arguments, got \"%1\"").arg(reader.positional().first()));
    const MeasurementMode &measurement = measurement_mode(o.measurement_mode);
    const int floor_ms = cycle_floor_ms(kMeasurementExchangeBytes, common.baud);
    // The floor depends on the baud rate, and it binds only in modes that send requests on a
    // period. In the other modes a short period is accepted.
    if (measurement.sends && measurement.period_enabled && period_ms < floor_ms)
        return CommandPlan::refuse(
            QStringLiteral("--period-ms must be at least %1 at %2 bit/s: the reply needs that long")
                .arg(floor_ms)
                .arg(common.baud));
    CommandPlan plan;
    // The options are captured by value because `o` is gone by the time the factory is called.
    plan.make_job = [o] { return std::make_unique<ReadJob>(o); };
    plan.output_header = ReadJob::csv_header(measurement.readings, common.ports.size() > 1);
    return plan;
}

}  // namespace

const Subcommand &read_command()
{
    static const Subcommand row{
        "read",
        "",
        "Print distance readings as CSV: time_s,channel1[,channel2,channel3,channel4].",
        true,
        false,
        {
            {"mode", "MODE",
             "Output mode (default auto): auto (the sensor streams), trigger (0xFF each period), modbus (the "
             "sensor's own Modbus frames), orvek (the Orvek request each period), four-auto, four-trigger."},
            {"count", "N", "Stop after N readings per port (default: until Ctrl-C)."},
            {"period-ms", "MS", "Trigger period of the requesting modes (default 500)."},
            {"address", "ADDR", "Module address of the modbus and orvek modes (default 1)."},
            {"stats", nullptr,
             "At the end, print the statistics of the readings: count, rate_hz, min, max, mean, sd (a value per "
             "channel) and the frames that failed their check (failed, failed_percent)."},
        },
        {},
        &read_read,
    };
    return row;
}

// The accumulator is sized by the mode's channel count. The silence limit is ten periods in
// milliseconds, hence the factor 10000 on seconds: 0.5 s gives 5000 ms, while 0.1 s gives 1000 ms
// and is raised to 3000. The period counts in streaming modes too, so the default limit is 5 s
// there as well.
ReadJob::ReadJob(const ReadOptions &options)
    : options_(options),
      stats_(measurement_mode(options.measurement_mode).readings)
{
    silence_.setSingleShot(true);
    silence_.setInterval(qMax(kShortestSilenceMs, int(options.period_s * 10000)));
    connect(&silence_, &QTimer::timeout, this, [this] {
        end(Outcome::no_reply, QStringLiteral("no reading for %1 s").arg(silence_.interval() / 1000.0));
    });
}

// `channels` must not exceed 4, since the array is indexed without a check. Time 1.5 with one
// channel of 820 gives "1.500,820".
QString ReadJob::csv_line(double time_s, const std::array<uint16_t, 4> &values, int channels)
{
    QString line = QString::number(time_s, 'f', 3);
    for (int i = 0; i < channels; ++i)
        line += QLatin1Char(',') + QString::number(values[size_t(i)]);
    return line;
}

// The columns must stay in step with csv_line(); the port column matches the name the reporter
// puts before each line when there are several ports.
QString ReadJob::csv_header(int channels, bool with_port)
{
    QString line = with_port ? QStringLiteral("port,time_s") : QStringLiteral("time_s");
    for (int i = 1; i <= channels; ++i)
        line += QStringLiteral(",channel%1").arg(i);
    return line;
}

// The signals are connected and the snapshot filled before the tab is selected and sending begins,
// so that no early reply is missed and the first request already carries the chosen period and
// address.
void ReadJob::start(SensorLink &link)
{
    link_ = &link;
    const MeasurementMode &mode = measurement_mode(options_.measurement_mode);
    const int channels = mode.readings;
    // The signal has four values in any mode; `channels` decides how many of them are printed.
    connect(&link.bridge, &SingalBoxSignals::singal_lcdnum, this, [this, channels](int d1, int d2, int d3, int d4) {
        reading({uint16_t(d1), uint16_t(d2), uint16_t(d3), uint16_t(d4)}, channels);
    });
    // Counts failed frames only. Good ones enter the statistics through reading(), so counting
    // them here would count them twice.
    connect(&link.bridge, &SingalBoxSignals::singal_trend_frame, this, [this](double, int, int, int, int, bool valid) {
        if (!valid && !ended())
            stats_.add_failed();
    });
    // This signal carries a single value, so the reading is passed on as one channel and the zeros
    // merely fill the array.
    connect(&link, &SensorLink::first_reading, this, [this](int value) { reading({uint16_t(value), 0, 0, 0}, 1); });
    link.snapshot.tab0_mode = options_.measurement_mode;
    link.snapshot.update([this](SnapshotValues &v) {
        v.sendcmd_cycle = options_.period_s;
        v.slave_addr = options_.module_address;
    });
    link.select_tab(TabId::Distance);
    since_start_.start();
    silence_.start();
    // Modes that only listen pass false here and leave the send flag off.
    link.set_sending(mode.sends);
}

// Takes readings from both signal connections. One that arrives after the end is dropped, so it
// can neither follow the statistics nor raise the count.
void ReadJob::reading(const std::array<uint16_t, 4> &values, int channels)
{
    if (ended())
        return;
    const double time_s = since_start_.elapsed() / 1000.0;
    stats_.add_reading(time_s, values);
    emit output(csv_line(time_s, values, channels));
    QJsonArray readings;
    for (int i = 0; i < channels; ++i)
        readings.append(values[size_t(i)]);
    // The line and the event are both emitted whatever the output style; the reporter prints the
    // one that fits.
    emit event({{QStringLiteral("event"), QStringLiteral("reading")},
                {QStringLiteral("time_s"), time_s},
                {QStringLiteral("mm"), readings}});
    // Restarted before the count check, because end() stops the timer; restarting it afterwards
    // would leave it running on a finished job.
    silence_.start();
    ++readings_;
    if (options_.count > 0 && readings_ >= options_.count)
        end(Outcome::ok, QStringLiteral("%1 readings").arg(readings_));
}

void ReadJob::interrupt()
{
    // Without --count, Ctrl-C is how a read ends; with it, readings asked for are missing.
    if (options_.count == 0)
        return end(Outcome::ok, QStringLiteral("%1 readings until interrupted").arg(readings_));
    end(Outcome::interrupted, QStringLiteral("interrupted"));
}

// Reached however a started job ends, so the statistics are printed after a silence or an
// interrupt too. They still come ahead of finished(), which end() emits last.
void ReadJob::on_end()
{
    silence_.stop();
    if (!options_.stats)
        return;
    const ReadingStats stats = stats_.result();
    for (const QString &line : stats_lines(stats))
        emit output(line);
    emit event(stats_event(stats));
}

// The member pointer lets one lambda build the row of any per-channel field. Four channels give
// "min,a,b,c,d". Least and greatest are printed without decimals because readings are whole
// numbers; mean and deviation keep two.
QStringList ReadJob::stats_lines(const ReadingStats &s)
{
    const auto per_channel = [&s](const char *name, double ChannelStats::*field, int decimals) {
        QString line = QLatin1String(name);
        for (int i = 0; i < s.channels; ++i)
            line += QLatin1Char(',') + QString::number(s.channel[size_t(i)].*field, 'f', decimals);
        return line;
    };
    return {QStringLiteral("count,%1").arg(s.count),
            QStringLiteral("rate_hz,%1").arg(s.rate_hz, 0, 'f', 2),
            per_channel("min", &ChannelStats::min, 0),
            per_channel("max", &ChannelStats::max, 0),
            per_channel("mean", &ChannelStats::mean, 2),
            per_channel("sd", &ChannelStats::deviation, 2),
            QStringLiteral("failed,%1").arg(s.failed),
            QStringLiteral("failed_percent,%1").arg(s.failed_percent(), 0, 'f', 2)};
}

// Per-channel fields are arrays even with a single channel, so a consumer sees one shape. The
// numbers are not rounded as they are in stats_lines().
QJsonObject ReadJob::stats_event(const ReadingStats &s)
{
    const auto per_channel = [&s](double ChannelStats::*field) {
        QJsonArray values;
        for (int i = 0; i < s.channels; ++i)
            values.append(s.channel[size_t(i)].*field);
        return values;
    };
    return {{QStringLiteral("event"), QStringLiteral("stats")},
            {QStringLiteral("count"), s.count},
            {QStringLiteral("rate_hz"), s.rate_hz},
            {QStringLiteral("min"), per_channel(&ChannelStats::min)},
            {QStringLiteral("max"), per_channel(&ChannelStats::max)},
            {QStringLiteral("mean"), per_channel(&ChannelStats::mean)},
            {QStringLiteral("sd"), per_channel(&ChannelStats::deviation)},
            {QStringLiteral("failed"), s.failed},
            {QStringLiteral("failed_percent"), s.failed_percent()}};
}
