// Tab 0 under a fast stream: the virtual sensor sends one-channel frames every 10 ms
// with the program's line at 9600 bit/s, its distance changing every 2 ms, so that
// neighbouring frames differ; once straight, once behind a USB adapter that hands the
// bytes over every 16 ms. The figures: how many of the readings sent were decoded one by
// one and shown, in the order sent, whether the display ends on the newest, and the CPU
// the program needs for it, with the log box and the readings' trend shown (measured in
// turns, see kTurnMs; in the straight run the trend is hidden and shown in turns, and the
// difference is the trend's own cost), against a plain serial terminal (plain_terminal)
// running beside it, fed the same frames by a virtual sensor of its own; with the trend's
// redraws a second and the resident memory at the start and the end.
//
//   bench_stream [seconds]     (default 60, for each run)
//
// Exits non-zero when the program's CPU misses its budget (printed "OVER").
#include "app/app_context.h"
#include "bench_verdict.h"
#include "protocols/gui/reading_trend.h"
#include "protocols/measurement.h"
#include "sim/virtual_sensor.h"
#include "terminal/trace.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

void run_loop_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double process_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::set<int> task_ids()
{
    std::set<int> ids;
    for (const QString &entry : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids.insert(entry.toInt());
    return ids;
}

// CPU seconds of one thread of a process, from the scheduler's own count in nanoseconds
// (0 once it has ended): a 2 s turn needs more than the clock ticks of /proc's stat line.
double task_cpu_seconds(qint64 pid, const QString &tid)
{
    QFile stat(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    return stat.readAll().split(' ').value(0).toLongLong() / 1e9;
}

double task_cpu_seconds(int tid) { return task_cpu_seconds(getpid(), QString::number(tid)); }

// CPU seconds of every thread of another process (0 once it has ended).
double process_cpu_seconds(qint64 pid)
{
    double sum = 0;
    for (const QString &tid :
         QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        sum += task_cpu_seconds(pid, tid);
    return sum;
}

double tasks_cpu_seconds(const std::set<int> &tids)
{
    double sum = 0;
    for (const int tid : tids)
        sum += task_cpu_seconds(tid);
    return sum;
}

// What the bench saw, in the order the link emitted it.
struct Event {
    bool chunk;        // a closed frame (else a display update)
    QByteArray bytes;  // the frame
    int reading;       // the first display's value
};

}  // namespace

// Resident memory of the process in KiB.
long resident_kib()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The whole program's budget at 100 readings a second with the log and the trend shown:
// half of what it cost before the trend, when it cost as much as a plain serial terminal
// fed the same frames; so also at most this share of such a terminal's cost beside it.
constexpr double kProgramBudget = 0.027;
constexpr double kTerminalShare = 0.5;

// The program's CPU is measured in turns of this length. The machine's own speed drifts
// from minute to minute by up to five times (other guests of the host take its cores,
// and a thread is charged for the time it waited for them), so each turn also measures a
// fixed load, the distance changer's 500 wake-ups a second. The figure is the median of
// the turns in which that load cost at most kQuietProbe times its cost in the run's
// quietest turn: the program's own cost, not the host's. Every turn is printed too.
// In the straight run the trend is shown and hidden in turns, which see the same
// machine, so their difference is the trend's own cost.
constexpr int kTurnMs = 2000;
constexpr double kQuietProbe = 1.5;
constexpr int kSettleMs = 200;  // after a turn's switch, before it is measured

struct Run {
    double program_cpu = 0;         // s/s, the median quiet turn with the trend shown
    double program_cpu_hidden = 0;  // s/s, the median quiet turn with the trend hidden
    double terminal_cpu = 0;        // s/s, the plain terminal's median turn
    double share = 0;               // the program's cost over the terminal's, median of the turns shown
};

struct Turn {
    bool trend_shown;
    double program;   // s/s
    double probe;     // s/s of the distance changer
    double terminal;  // s/s of the plain terminal beside the program
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The program's cost in the turns with the trend shown (or hidden), of all turns or of
// the quiet ones only.
std::vector<double> program_costs(const std::vector<Turn> &turns, bool trend_shown, bool quiet_only)
{
    double quietest = INFINITY;
    for (const Turn &t : turns)
        quietest = std::min(quietest, t.probe);
    std::vector<double> costs;
    for (const Turn &t : turns)
        if (t.trend_shown == trend_shown && (!quiet_only || t.probe <= kQuietProbe * quietest))
            costs.push_back(t.program);
    return costs;
}

// "0.0312 s/s (5 turns, 0.0288 to 0.0409)"
QString costs_text(const std::vector<double> &costs)
{
    if (costs.empty())
        return QStringLiteral("no turn");
    const auto [low, high] = std::minmax_element(costs.begin(), costs.end());
    return QStringLiteral("%1 s/s (%2 turns, %3 to %4)")
        .arg(median(costs), 0, 'f', 4)
        .arg(costs.size())
        .arg(*low, 0, 'f', 4)
        .arg(*high, 0, 'f', 4);
}

// `trend_turns`: the trend is shown and hidden in turns (else shown throughout).
int stream(QApplication &app, int seconds, int batch_ms, bool trend_turns, Run &run)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    sim::VirtualSensor sensor;
    sim::Options options;
    options.link_path = dir.path() + QStringLiteral("/sensor");
    options.stream_period_ms = 0;  // switched on once the port is open
    options.usb_batch.period_ms = batch_ms;
    const std::set<int> before_sensor = task_ids();
    QString error;
    if (!sensor.start(options, &error)) {
        std::fprintf(stderr, "virtual sensor: %s\n", qPrintable(error));
        return 1;
    }
    // The plain terminal's own sensor streams the same frames to it.
    sim::VirtualSensor terminal_sensor;
    sim::Options terminal_options = options;
    terminal_options.link_path = dir.path() + QStringLiteral("/terminal");
    if (!terminal_sensor.start(terminal_options, &error)) {
        std::fprintf(stderr, "virtual sensor of the plain terminal: %s\n", qPrintable(error));
        return 1;
    }
    std::set<int> sensor_tasks;
    for (const int tid : task_ids())
        if (!before_sensor.count(tid))
            sensor_tasks.insert(tid);
    QProcess terminal;
    terminal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    terminal.start(QStringLiteral(PLAIN_TERMINAL_PATH), {terminal_options.link_path, QStringLiteral("9600")});
    if (!terminal.waitForReadyRead(10000) || !terminal_sensor.wait_for_peer(true, 5000)) {
        std::fprintf(stderr, "the plain terminal did not open its virtual sensor\n");
        return 1;
    }

    qputenv("SENSOR_ASSISTANT_EXTRA_PORTS", options.link_path.toLocal8Bit());
    AppContext ctx(app);
    ctx.start();
    MainUi &ui = ctx.ui_app;
    ui.show();
    ui.tabWidget->setCurrentIndex(0);  // mode 0 "自动串口": the sensor streams, nothing is sent
    ui.comboBox_2->setCurrentIndex(ui.comboBox_2->findText(QStringLiteral("9600")));
    ui.comboBox->setCurrentIndex(ui.comboBox->findText(options.link_path));
    ui.trend->setVisible(true);
    ui.pushButton->click();
    if (!sensor.wait_for_peer(true, 5000)) {
        std::fprintf(stderr, "the program did not open the virtual sensor\n");
        return 1;
    }

    // Recorded where the link emits, in the order emitted: a queued copy of every frame
    // would wake the window's thread twice per frame, a cost of the bench, not the program.
    std::vector<Event> events;
    events.reserve(size_t(seconds) * 200);
    std::mutex events_lock;
    std::atomic<bool> recording{false};
    const QMetaObject::Connection frames_seen = QObject::connect(
        &ctx.app_singal, &SingalBox::singal_comrx, &ui,
        [&](double, int, const QByteArray &bytes, const QString &direction) {
            if (recording && direction == QLatin1String("RX")) {
                std::lock_guard<std::mutex> lock(events_lock);
                events.push_back({true, bytes, 0});
            }
        },
        Qt::DirectConnection);
    const QMetaObject::Connection readings_seen = QObject::connect(
        &ctx.app_singal, &SingalBox::singal_lcdnum, &ui,
        [&](int d1, int, int, int) {
            if (recording) {
                std::lock_guard<std::mutex> lock(events_lock);
                events.push_back({false, {}, d1});
            }
        },
        Qt::DirectConnection);

    // A thread of its own, so that its CPU is not counted as the program's.
    std::atomic<bool> changing{true};
    std::atomic<long long> changer_cpu_ns{0};
    std::thread changer([&] {
        uint16_t distance = 1;
        while (changing.load()) {
            sensor.set_distance(distance);
            distance = uint16_t(distance % 60000 + 1);
            timespec cpu{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            changer_cpu_ns = cpu.tv_sec * 1000000000LL + cpu.tv_nsec;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    // Recording starts on a quiet line, so the sensor's log and the program's frames begin
    // with the same reading; the CPU is measured once the stream has settled.
    sensor.clear_logs();
    recording = true;
    sensor.set_stream_period_ms(10);
    terminal_sensor.set_stream_period_ms(10);
    run_loop_for(500);
    const double cpu0 = process_cpu_seconds();
    const double sensor_cpu0 = tasks_cpu_seconds(sensor_tasks);
    const long long changer_ns0 = changer_cpu_ns.load();
    const long rss0 = resident_kib();
    QElapsedTimer wall;
    wall.start();
    // The program's CPU: the process's less the virtual sensor's and the changer's.
    auto program_now = [&] {
        return process_cpu_seconds() - tasks_cpu_seconds(sensor_tasks) - changer_cpu_ns.load() / 1e9;
    };
    std::vector<Turn> turns;
    double shown_wall = 0;
    int shown_redraws = 0;
    for (int turn = 0; turn < std::max(2, seconds * 1000 / kTurnMs); ++turn) {
        const bool shown_turn = !trend_turns || turn % 2 == 0;
        if (trend_turns) {
            ui.trend->setVisible(shown_turn);
            run_loop_for(kSettleMs);
        }
        const double cpu_before = program_now();
        const long long probe_before = changer_cpu_ns.load();
        const double terminal_before = process_cpu_seconds(terminal.processId());
        const int redraws_before = ui.trend->redraws();
        QElapsedTimer turn_time;
        turn_time.start();
        run_loop_for(kTurnMs);
        const double turn_s = turn_time.nsecsElapsed() / 1e9;
        turns.push_back({shown_turn, (program_now() - cpu_before) / turn_s,
                         (changer_cpu_ns.load() - probe_before) / 1e9 / turn_s,
                         (process_cpu_seconds(terminal.processId()) - terminal_before) / turn_s});
        if (shown_turn) {
            shown_wall += turn_s;
            shown_redraws += ui.trend->redraws() - redraws_before;
        }
    }
    ui.trend->setVisible(true);
    const double wall_s = wall.nsecsElapsed() / 1e9;
    const double sensor_cpu = tasks_cpu_seconds(sensor_tasks) - sensor_cpu0;
    const double process_cpu = process_cpu_seconds() - cpu0;
    const double changer_cpu = (changer_cpu_ns.load() - changer_ns0) / 1e9;
    const long rss1 = resident_kib();
    sensor.set_stream_period_ms(0);
    terminal_sensor.set_stream_period_ms(0);
    terminal.closeWriteChannel();
    terminal.waitForFinished(5000);
    run_loop_for(500);  // the last frames reach the display
    recording = false;
    changing = false;
    changer.join();
    QObject::disconnect(frames_seen);
    QObject::disconnect(readings_seen);
    std::lock_guard<std::mutex> events_held(events_lock);

    // The readings the sensor sent, in order (the log holds every write of the run).
    QByteArray sent_bytes;
    for (const auto &chunk : sensor.sent_chunks())
        sent_bytes += chunk.bytes;
    std::vector<int> sent;
    for (int at = 0; at + 4 <= sent_bytes.size(); at += 4)
        if (const auto reading = uart_ff(sent_bytes.mid(at, 4)))
            sent.push_back(reading->values[0]);

    int frames = 0, single = 0, largest = 0;
    std::vector<int> shown;
    for (const Event &event : events) {
        if (event.chunk) {
            ++frames;
            single += event.bytes.size() == 4 ? 1 : 0;
            largest = std::max(largest, int(event.bytes.size()));
        } else {
            shown.push_back(event.reading);
        }
    }
    // Shown readings that match the sent ones in order; a reading shown twice or out of
    // order ends the match.
    size_t in_order = 0;
    while (in_order < shown.size() && in_order < sent.size() && shown[in_order] == sent[in_order])
        ++in_order;
    const bool newest =
        !shown.empty() && !sent.empty() && shown.back() == sent.back() && ui.lcdNumber->intValue() == sent.back();

    std::printf("one-channel stream every 10 ms at 9600 bit/s for %.1f s%s; log shown, trend %s\n", wall_s,
                batch_ms > 0 ? qPrintable(QStringLiteral(", behind a USB adapter batching every %1 ms").arg(batch_ms))
                             : "",
                trend_turns ? "shown and hidden in turns" : "shown");
    std::printf("  readings sent %zu; frames closed %d (%.1f%% of one reading, largest %d bytes)\n", sent.size(),
                frames, frames ? 100.0 * single / frames : 0.0, largest);
    std::printf("  readings decoded and shown %zu of %zu (%.2f%%), the first %zu in the order sent; target 100%%\n",
                shown.size(), sent.size(), sent.empty() ? 0.0 : 100.0 * shown.size() / sent.size(), in_order);
    std::printf("  display after the stream: %d, newest sent %d: %s\n", ui.lcdNumber->intValue(),
                sent.empty() ? -1 : sent.back(), newest ? "ok" : "NOT THE NEWEST");
    std::printf("  CPU: whole process %.4f s/s; program alone %.4f s/s (virtual sensor %.4f, distance changer %.4f)\n",
                process_cpu / wall_s, (process_cpu - sensor_cpu - changer_cpu) / wall_s, sensor_cpu / wall_s,
                changer_cpu / wall_s);
    std::printf("  turns of %d ms, program/distance changer/plain terminal s/s:", kTurnMs);
    for (const Turn &t : turns)
        std::printf(" %s%.4f/%.4f/%.4f", trend_turns ? (t.trend_shown ? "shown " : "hidden ") : "", t.program, t.probe,
                    t.terminal);
    std::printf("\n");
    for (const bool quiet : {false, true}) {
        std::printf(
            "  program, median of %s: %s with the trend shown",
            quiet ? qPrintable(
                QStringLiteral("the quiet turns (distance changer at most %1 times its quietest)").arg(kQuietProbe))
                  : "all turns",
            qPrintable(costs_text(program_costs(turns, true, quiet))));
        if (trend_turns)
            std::printf("; %s hidden", qPrintable(costs_text(program_costs(turns, false, quiet))));
        std::printf("\n");
    }
    run.program_cpu = median(program_costs(turns, true, true));
    run.program_cpu_hidden = median(program_costs(turns, false, true));
    // The yardstick, measured in the same turns: its cost and the program's share of it
    // move together with the machine's speed.
    std::vector<double> terminal_costs, shares;
    for (const Turn &t : turns) {
        terminal_costs.push_back(t.terminal);
        if (t.trend_shown && t.terminal > 0)
            shares.push_back(t.program / t.terminal);
    }
    run.terminal_cpu = median(terminal_costs);
    run.share = median(shares);
    std::printf("  plain terminal beside it, fed the same frames: %s; the program's cost over the terminal's, "
                "median of the turns with the trend shown: %.2f\n",
                qPrintable(costs_text(terminal_costs)), run.share);
    std::printf("  trend: %d redraws while shown, %.1f a second (at most 25); %d frames in its ring (at most %d)\n",
                shown_redraws, shown_redraws / shown_wall, ui.trend->ring().size(), ui.trend->ring().capacity());
    std::printf("  resident memory %ld KiB at the start of the run, %ld KiB at its end\n", rss0, rss1);
    return 0;
}

int main(int argc, char *argv[])
{
    qputenv("SENSOR_ASSISTANT_QUIET", "1");
    silence_trace();  // the variable is read before main: the diagnostics would be timed too
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    Run shown, batched;
    if (const int failed = stream(app, seconds, 0, true, shown))
        return failed;
    if (const int failed = stream(app, seconds, 16, false, batched))
        return failed;
    const bool within = shown.program_cpu <= kProgramBudget && batched.program_cpu <= kProgramBudget;
    std::printf(
        "100 Hz stream, log and trend shown, quiet turns: program %.2f%% of a core (behind a USB adapter %.2f%%); "
        "target at most %.1f%%: %s\n",
        100 * shown.program_cpu, 100 * batched.program_cpu, 100 * kProgramBudget, bench::mark(within));
    std::printf("  the trend alone: %.2f%% of a core (%.2f%% with it shown, %.2f%% hidden, in turns)\n",
                100 * (shown.program_cpu - shown.program_cpu_hidden), 100 * shown.program_cpu,
                100 * shown.program_cpu_hidden);
    // Half of what a plain serial terminal costs fed the same frames (the cost the program
    // had before the trend), measured beside it in the same turns. Behind a USB adapter the
    // terminal shows a line per batch of bytes, the program one per frame: not the same
    // work, so that share is printed, not judged.
    std::printf("100 Hz stream beside a plain serial terminal fed the same frames (%.2f%% of a core): the program "
                "costs %.2f of it; target at most %.2f: %s\n",
                100 * shown.terminal_cpu, shown.share, kTerminalShare, bench::mark(shown.share <= kTerminalShare));
    std::printf("  behind a USB adapter, where the terminal shows a line per batch and the program one per frame: "
                "terminal %.2f%% of a core, the program %.2f of it\n",
                100 * batched.terminal_cpu, batched.share);

    // Memory of a full trend: ten minutes at 100 Hz, then ten more (frames posted at once,
    // the trend shown and redrawn with each range).
    ReadingTrend trend;
    trend.resize(480, 450);
    trend.show();
    trend.set_range_s(600);
    auto ten_minutes = [&](int minute) {
        for (int i = 0; i < 60000; ++i)
            trend.post_frame(minute * 60 + i * 0.01, {uint16_t(1000 + i % 500), 0, 0, 0}, i % 100 != 0);
        run_loop_for(200);
        trend.refresh();
    };
    std::printf("trend ring of %d frames, resident KiB after each 10 min at 100 Hz:", TrendRing::kDefaultCapacity);
    for (int minute = 0; minute < 80; minute += 10) {
        ten_minutes(minute);
        std::printf(" %ld", resident_kib());
    }
    std::printf(" (%d frames kept)\n", trend.ring().size());
    return bench::exit_status();
}
