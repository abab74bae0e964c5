// Figures of the serial link against the virtual sensor, each printed beside its
// target: idle CPU with the port open, frame-close error after the silence gap,
// command-cycle error at a 100 ms period, a request served while the link sleeps, a hang-up,
// traffic-log throughput, CPU of a 100 frames/s
// stream, memory of a long log and a babbling line.
#include "app/app_context.h"
#include "bench_verdict.h"
#include "link/link_clock.h"
#include "link/link_flags.h"
#include "sim/pseudo_terminal.h"
#include "sim/virtual_sensor.h"
#include "terminal/gui/log_batch.h"
#include "terminal/log_format.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

void run_loop_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident memory of this process, from /proc/self/status.
double rss_mb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

QByteArray numbered_frame(int i)
{
    const QByteArray frame(1, char(i >> 24));
    return frame + char(i >> 16) + char(i >> 8) + char(i);
}

struct Stats {
    double mean = 0, p99 = 0, max = 0;
};

Stats stats(std::vector<double> values)
{
    Stats s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / values.size();
    s.p99 = values[std::min(values.size() - 1, size_t(values.size() * 0.99))];
    s.max = values.back();
    return s;
}

void verdict(const char *what, double value, double target, const char *unit)
{
    std::printf("%-44s %10.3f %-3s (target <= %.3f %s) %s\n", what, value, unit, target, unit,
                bench::mark(value <= target));
}

struct Bench {
    QTemporaryDir dir;
    sim::VirtualSensor sensor;
    std::unique_ptr<AppContext> ctx;

    Bench()
    {
        QDir::setCurrent(dir.path());
        sim::Options options;
        options.link_path = dir.path() + QStringLiteral("/sensor");
        sensor.start(options);
        qputenv("SENSOR_ASSISTANT_EXTRA_PORTS", options.link_path.toLocal8Bit());
        ctx = std::make_unique<AppContext>(*qApp);
        ctx->start();
        MainUi &ui = ctx->ui_app;
        ui.comboBox->setCurrentIndex(ui.comboBox->findText(options.link_path));
        ui.comboBox_2->setCurrentIndex(ui.comboBox_2->findText(QStringLiteral("115200")));
        ui.tabWidget->setCurrentIndex(0);
        ui.pushButton->click();
        sensor.wait_for_peer(true, 5000);
    }
};

// How late this machine wakes a thread from a 10 ms timed wait: the floor under every
// timing figure below (virtual machines show millisecond spikes here on their own).
void platform_floor()
{
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::vector<double> late;
    for (int i = 0; i < 300; ++i) {
        const double start = link_now();
        const timespec wait{0, 10000000};
        ppoll(nullptr, 0, &wait, nullptr);
        late.push_back((link_now() - start - 0.01) * 1000.0);
    }
    const Stats s = stats(late);
    std::printf("platform wake-up lateness (reference): mean %.3f ms, p99 %.3f ms, max %.3f ms\n", s.mean, s.p99,
                s.max);
}

// From the application object to the shown window: the context, its start-up steps
// and the first paint (loading the shared libraries comes before and is not counted).
void start_to_window()
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QElapsedTimer clock;
    clock.start();
    AppContext ctx(*qApp);
    ctx.start();
    ctx.ui_app.show();
    QCoreApplication::processEvents();
    verdict("start to window shown", clock.nsecsElapsed() / 1e9, 0.5, "s");
}

// The virtual sensor runs as its own process here, so that only the program's CPU is counted.
void idle_cpu()
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString link = dir.path() + QStringLiteral("/sensor");
    QProcess sensor;
    sensor.start(QStringLiteral(SENSOR_SIM_PATH), {QStringLiteral("--link"), link});
    for (int i = 0; i < 100 && !QFileInfo::exists(link); ++i)
        run_loop_for(20);
    qputenv("SENSOR_ASSISTANT_EXTRA_PORTS", link.toLocal8Bit());
    AppContext ctx(*qApp);
    ctx.start();
    ctx.ui_app.comboBox->setCurrentIndex(ctx.ui_app.comboBox->findText(link));
    ctx.ui_app.pushButton->click();
    run_loop_for(500);
    const double cpu0 = cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    run_loop_for(5000);
    const double used = cpu_seconds() - cpu0;
    verdict("idle CPU, port open, no traffic", 100.0 * used / (wall.elapsed() / 1000.0), 1.0, "%");
    sensor.terminate();
    sensor.waitForFinished();
}

// A hang-up of the open port (the sensor's end of the line vanishes): how soon the port
// is closed, and the CPU afterwards (the link thread must sleep, not spin on the dead port).
void hang_up()
{
    Bench b;
    run_loop_for(500);
    std::vector<double> closed_after;
    const double start = link_now();
    b.sensor.vanish();
    while (b.ctx->uart_app.is_open() && link_now() - start < 2.0) {}
    const double late = (link_now() - start) * 1000.0;
    run_loop_for(300);
    const double cpu0 = cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    run_loop_for(3000);
    const double used = cpu_seconds() - cpu0;
    verdict("hang-up: port closed after", late, 50.0, "ms");
    verdict("CPU after a hang-up", 100.0 * used / (wall.elapsed() / 1000.0), 1.0, "%");
}

// A request from the window while the link thread sleeps between passes (port open, no
// traffic): the round trip of a port request that the link thread serves.
void request_wake_up(Bench &b)
{
    b.sensor.set_silent(true);
    run_loop_for(200);
    std::vector<double> round_trips;
    for (int i = 0; i < 200; ++i) {
        run_loop_for(3 + i % 7);
        const double start = link_now();
        b.ctx->uart_app.clear_input();
        round_trips.push_back((link_now() - start) * 1000.0);
    }
    std::vector<double> sorted = round_trips;
    std::sort(sorted.begin(), sorted.end());
    const Stats s = stats(round_trips);
    std::printf("request served while idle: 200 requests, median %.3f ms, mean %.3f ms, p99 %.3f ms\n",
                sorted[sorted.size() / 2], s.mean, s.p99);
    verdict("request served while idle (max)", s.max, 5.0, "ms");
    b.sensor.set_silent(false);
}

// How late frames close on tab 0: bytes that begin no reply after the 10 ms silence gap,
// a complete reply as soon as its last byte is in.
void frame_close(Bench &b)
{
    const struct {
        const char *bytes;
        double gap;
        const char *what;
    } kinds[] = {{"01020304", 0.01, "after the gap"}, {"FF03E8EA", 0.0, "of a complete reply"}};
    for (const auto &kind : kinds) {
        std::mutex m;
        std::vector<double> errors;
        auto c = QObject::connect(
            &b.ctx->app_singal, &SingalBoxSignals::singal_comrx, &b.ctx->app_singal,
            [&](double last_bytes, int, const QByteArray &, const QString &dir) {
                if (dir != QLatin1String("RX"))
                    return;
                const double late = link_now() - (last_bytes + kind.gap);
                std::lock_guard<std::mutex> lock(m);
                errors.push_back(late * 1000.0);
            },
            Qt::DirectConnection);
        std::vector<sim::ScriptChunk> script;
        for (int i = 0; i < 200; ++i)
            script.push_back({i * 30, QByteArray::fromHex(kind.bytes)});
        b.sensor.play(script);
        b.sensor.wait_until_idle(20000);
        run_loop_for(200);
        QObject::disconnect(c);
        const Stats s = stats(errors);
        std::printf("frame-close error %s: %zu frames, mean %.3f ms, p99 %.3f ms\n", kind.what, errors.size(), s.mean,
                    s.p99);
        verdict(qPrintable(QStringLiteral("frame-close error %1 (max)").arg(QLatin1String(kind.what))), s.max, 1.0,
                "ms");
    }
}

void command_cycle(Bench &b)
{
    Tab0setMode &dialog = b.ctx->tab0set;
    dialog.comboBox->setCurrentIndex(dialog.comboBox->findText(QStringLiteral("受控串口")));
    dialog.line_edit_ctr();
    dialog.lineEdit->setText(QStringLiteral("100"));
    dialog.set_para();
    b.sensor.set_silent(true);

    std::mutex m;
    std::vector<double> fires;
    int last_tx = b.ctx->uart_app.com_tx_sum.load();
    auto c = QObject::connect(
        &b.ctx->app_singal, &SingalBoxSignals::singal_com_tr_cnt, &b.ctx->app_singal,
        [&](int, int tx) {
            std::lock_guard<std::mutex> lock(m);
            if (tx != last_tx)
                fires.push_back(link_now());
            last_tx = tx;
        },
        Qt::DirectConnection);
    run_loop_for(100 * 101 + 50);
    QObject::disconnect(c);
    b.ctx->rx_data_app.CMD_Send_Falg = 0;
    std::vector<double> errors;
    for (size_t i = 1; i < fires.size(); ++i)
        errors.push_back(std::fabs((fires[i] - fires[i - 1]) - 0.1) * 1000.0);
    const Stats s = stats(errors);
    std::printf("command-cycle error at 100 ms: %zu cycles, mean %.3f ms, p99 %.3f ms\n", errors.size(), s.mean, s.p99);
    verdict("command-cycle error at 100 ms (max)", s.max, 1.0, "ms");
}

void log_throughput(Bench &b)
{
    constexpr int kFrames = 100000;
    MainUi &ui = b.ctx->ui_app;
    SingalBox &bridge = b.ctx->app_singal;
    ui.textEdit->clear();
    QDir().mkdir(QStringLiteral("save"));
    ui.checkBox_2->setChecked(false);
    ui.checkBox_2->setChecked(true);
    const QString file = bridge.save_dfile_name.last();
    const int counted_before = bridge.rx_cnt;
    int turns = 0;
    QTimer turn_counter;
    QObject::connect(&turn_counter, &QTimer::timeout, [&] { ++turns; });
    turn_counter.start(0);

    QElapsedTimer wall;
    wall.start();
    std::thread emitter([&] {
        for (int i = 0; i < kFrames; ++i) {
            const QByteArray frame = numbered_frame(i);
            emit bridge.singal_comrx(link_now(), frame.size(), frame, QStringLiteral("RX"));
        }
    });
    while (bridge.rx_cnt - counted_before < kFrames)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    bridge.flush_logs();
    const double seconds = wall.elapsed() / 1000.0;
    emitter.join();
    turn_counter.stop();
    ui.checkBox_2->setChecked(false);

    QFile captured(file);
    captured.open(QIODevice::ReadOnly);
    int lines = 0;
    bool in_order = true;
    while (!captured.atEnd()) {
        const QByteArray line = captured.readLine();
        in_order = in_order && line.endsWith(hex_text(numbered_frame(lines)).toLatin1() + "\r\n");
        ++lines;
    }
    const int shown = ui.textEdit->document()->blockCount() - 1;
    std::printf("traffic log: %d frames in %.2f s (%.0f frames/s), %d in the capture file%s, %d in the box, "
                "%d event-loop turns meanwhile\n",
                kFrames, seconds, kFrames / seconds, lines, in_order ? " in order" : " OUT OF ORDER", shown, turns);
    const bool ok = lines == kFrames && in_order && shown <= LogBatch::kMaxLines && turns > 10;
    std::printf("%-44s %10s     (target: all %d captured in order, box <= %d lines, window repainting) %s\n",
                "traffic log burst of 100000 frames", lines == kFrames ? "complete" : "INCOMPLETE", kFrames,
                LogBatch::kMaxLines, bench::mark(ok));
}

// Memory of a long log: the box keeps its last lines, so RSS stops growing once it is full.
void log_memory(Bench &b)
{
    MainUi &ui = b.ctx->ui_app;
    SingalBox &bridge = b.ctx->app_singal;
    ui.checkBox_2->setChecked(false);
    ui.tabWidget->setCurrentIndex(0);
    ui.show();
    ui.textEdit->clear();
    auto feed = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const QByteArray frame = numbered_frame(i);
            emit bridge.singal_comrx(link_now(), frame.size(), frame, QStringLiteral("RX"));
            if (i % 1000 == 999) {  // as the log timer would
                bridge.flush_logs();
                QCoreApplication::processEvents();
            }
        }
        bridge.flush_logs();
        run_loop_for(300);
    };
    // Every 50000 lines, to tell a sawtooth of the text buffers from steady growth.
    std::vector<double> rss;
    for (int step = 0; step < 6; ++step) {
        feed(step * 50000, (step + 1) * 50000);
        rss.push_back(rss_mb());
    }
    const double at_50k = rss.front(), at_300k = rss.back();
    std::printf("RSS after 50000, 100000, ... 300000 logged lines (MB):");
    for (double mb : rss)
        std::printf(" %.1f", mb);
    std::printf("\n");
    verdict("RSS growth from 50000 to 300000 lines", 100.0 * (at_300k - at_50k) / at_50k, 10.0, "%");
}

// The whole process with a stream on tab 0 and its log shown; the virtual sensor is a
// process of its own, so only the program's CPU is counted. With `period_ms` > 0 the
// sensor streams by itself (at 10 ms frames run into the 10 ms silence gap and merge);
// with 0 a thread emits what the link worker emits for 100 frames/s: a log event, the
// reading and the counters. `full_box`: the log box holds its last lines already, so that
// every flush also trims it.
void stream_cpu(int period_ms, bool full_box = false)
{
    constexpr int kSeconds = 20;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString link = dir.path() + QStringLiteral("/sensor");
    QProcess sensor;
    sensor.start(QStringLiteral(SENSOR_SIM_PATH),
                 {QStringLiteral("--link"), link, QStringLiteral("--stream-ms"), QString::number(period_ms)});
    for (int i = 0; i < 100 && !QFileInfo::exists(link); ++i)
        run_loop_for(20);
    qputenv("SENSOR_ASSISTANT_EXTRA_PORTS", link.toLocal8Bit());
    AppContext ctx(*qApp);
    ctx.start();
    MainUi &ui = ctx.ui_app;
    ui.tabWidget->setCurrentIndex(0);
    ui.show();
    ui.comboBox->setCurrentIndex(ui.comboBox->findText(link));
    ui.pushButton->click();
    for (int i = 0; full_box && i < LogBatch::kMaxLines; ++i) {
        const QByteArray frame = numbered_frame(i);
        emit ctx.app_singal.singal_comrx(link_now(), frame.size(), frame, QStringLiteral("RX"));
        if (i % 1000 == 999)
            ctx.app_singal.flush_logs();
    }

    std::atomic<bool> stop{false};
    std::atomic<int> emitted{0};
    std::thread worker_like;
    if (period_ms == 0)
        worker_like = std::thread([&] {
            SingalBox &bridge = ctx.app_singal;
            auto next = std::chrono::steady_clock::now();
            for (int i = 0; !stop; ++i) {
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
                const QByteArray frame = QByteArray::fromHex("FF03E8EA");
                emit bridge.singal_comrx(link_now(), frame.size(), frame, QStringLiteral("RX"));
                emit bridge.singal_com_tr_cnt(i + 1, 0);
                emit bridge.singal_lcdnum(1000 + i % 100, 0, 0, 0);
                ++emitted;
            }
        });
    run_loop_for(1000);
    std::vector<double> halves;
    const int frames0 = ctx.uart_app.com_rx_sum.load() + emitted.load();
    QElapsedTimer total;
    total.start();
    for (int half = 0; half < 2; ++half) {
        const double cpu0 = cpu_seconds();
        QElapsedTimer wall;
        wall.start();
        run_loop_for(kSeconds * 500);
        halves.push_back(100.0 * (cpu_seconds() - cpu0) / (wall.elapsed() / 1000.0));
    }
    const double rate = (ctx.uart_app.com_rx_sum.load() + emitted.load() - frames0) / (total.elapsed() / 1000.0);
    stop = true;
    if (worker_like.joinable())
        worker_like.join();
    std::printf("stream on tab 0 (%s%s): %.0f frames/s, %d lines in the box, CPU first half %.2f %%, second half "
                "%.2f %%\n",
                period_ms ? qPrintable(QStringLiteral("sensor every %1 ms").arg(period_ms)) : "worker signals",
                full_box ? ", box full" : "", rate, ui.textEdit->document()->blockCount() - 1, halves[0], halves[1]);
    char what[64];
    std::snprintf(what, sizeof what, "CPU, %.0f frames/s on tab 0, log shown%s", rate, full_box ? ", full" : "");
    verdict(what, (halves[0] + halves[1]) / 2, 5.0, "%");
    ui.pushButton->click();
    sensor.terminate();
    sensor.waitForFinished();
}

// A babbling line: a peer that never pauses, so every frame closes at the frame cap. At
// the end the window must still answer a click on the tab bar at once, and memory must
// have stopped growing after the settling time. A full log box swings by tens of MB as
// it is trimmed and as the frames waiting for the screen tick come and go, so memory is
// sampled every second and the highest reading after the settling time is compared with
// the highest of as long a time before it.
constexpr int kBabbleSeconds = 90;
constexpr int kBabbleSettleSeconds = 60;

void babbling_line(int tab)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    sim::PseudoTerminal pty;
    QString error;
    if (!pty.open(&error)) {
        std::printf("babbling line: no pseudo-terminal: %s\n", qPrintable(error));
        return;
    }
    qputenv("SENSOR_ASSISTANT_EXTRA_PORTS", pty.slave_path().toLocal8Bit());
    AppContext ctx(*qApp);
    ctx.start();
    MainUi &ui = ctx.ui_app;
    ui.tabWidget->setCurrentIndex(tab);
    ctx.rx_data_app.CMD_Send_Falg = 0;
    ui.show();
    ui.comboBox->setCurrentIndex(ui.comboBox->findText(pty.slave_path()));
    ui.pushButton->click();

    std::atomic<bool> stop{false};
    std::atomic<qint64> written{0};
    std::thread babbler([&] {
        QByteArray chunk(64 * 1024, '\0');
        for (int i = 0; i < chunk.size(); ++i)
            chunk[i] = char(i % 251);
        while (!stop) {
            pty.read_available();
            if (pty.write_all(chunk, 100))
                written += chunk.size();
        }
    });
    const int compared_seconds = kBabbleSeconds - kBabbleSettleSeconds;
    double settled = 0, at_end = 0;  // the highest in the time before the settling time's end, after it
    for (int second = 1; second <= kBabbleSeconds; ++second) {
        run_loop_for(1000);
        if (second > kBabbleSettleSeconds)
            at_end = std::max(at_end, rss_mb());
        else if (second > kBabbleSettleSeconds - compared_seconds)
            settled = std::max(settled, rss_mb());
    }

    // A click on the next tab, queued behind whatever the GUI thread has still to do.
    QTabBar *bar = ui.tabWidget->tabBar();
    const int next = tab + 1;
    const QPoint at = bar->tabRect(next).center();
    QElapsedTimer answer;
    bool changed = false;
    auto c = QObject::connect(ui.tabWidget, &QTabWidget::currentChanged, [&](int index) { changed = index == next; });
    answer.start();
    QCoreApplication::postEvent(bar,
                                new QMouseEvent(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton,
                                                Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(bar,
                                new QMouseEvent(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton,
                                                Qt::NoButton, Qt::NoModifier));
    while (!changed && answer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double answer_ms = answer.nsecsElapsed() / 1e6;
    QObject::disconnect(c);
    stop = true;
    babbler.join();

    const int frames = ctx.uart_app.com_rx_sum.load();
    std::printf("babbling line on tab %d for %d s: %.1f MB/s written, %d frames, highest RSS from %d to %d s %.1f MB, "
                "from %d to %d s %.1f MB\n",
                tab, kBabbleSeconds, written / 1e6 / kBabbleSeconds, frames, kBabbleSettleSeconds - compared_seconds,
                kBabbleSettleSeconds, settled, kBabbleSettleSeconds, kBabbleSeconds, at_end);
    char what[64];
    std::snprintf(what, sizeof what, "babbling line, tab %d: tab change answered", tab);
    verdict(what, changed ? answer_ms : 1e9, 100.0, "ms");
    std::snprintf(what, sizeof what, "babbling line, tab %d: RSS growth after %d s", tab, kBabbleSettleSeconds);
    verdict(what, 100.0 * (at_end - settled) / settled, 10.0, "%");
    ui.pushButton->click();
}

}  // namespace

// With arguments, only the named groups run: timing, stream, log, babble.
int main(int argc, char *argv[])
{
    qputenv("SENSOR_ASSISTANT_QUIET", "1");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    const QStringList only = app.arguments().mid(1);
    auto want = [&](const char *group) { return only.isEmpty() || only.contains(QLatin1String(group)); };
    if (want("timing")) {
        platform_floor();
        start_to_window();
        idle_cpu();
    }
    if (want("stream")) {
        stream_cpu(10);
        stream_cpu(12);
        stream_cpu(0);
        stream_cpu(0, true);
    }
    if (want("timing") || want("log")) {
        Bench bench;
        if (want("timing")) {
            frame_close(bench);
            command_cycle(bench);
            request_wake_up(bench);
        }
        if (want("log")) {
            log_throughput(bench);
            log_memory(bench);
        }
    }
    if (want("timing") || want("hangup"))
        hang_up();
    if (want("babble")) {
        babbling_line(0);
        babbling_line(3);
    }
    return bench::exit_status();
}
