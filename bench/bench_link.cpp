// Figures of the serial link against the virtual sensor, each printed beside its
// target: idle CPU with the port open, frame-close error after the silence gap,
// command-cycle error at a 100 ms period, and traffic-log throughput.
#include "app/app_context.h"
#include "link/link_clock.h"
#include "link/link_flags.h"
#include "sim/virtual_sensor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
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
                value <= target ? "ok" : "OVER");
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

void frame_close(Bench &b)
{
    std::mutex m;
    std::vector<double> errors;
    auto c = QObject::connect(
        &b.ctx->app_singal, &SingalBoxSignals::singal_comrx, &b.ctx->app_singal,
        [&](double last_bytes, int, const QByteArray &, const QString &dir) {
            if (dir != QLatin1String("RX"))
                return;
            const double late = link_now() - (last_bytes + 0.01);
            std::lock_guard<std::mutex> lock(m);
            errors.push_back(late * 1000.0);
        },
        Qt::DirectConnection);
    std::vector<sim::ScriptChunk> script;
    for (int i = 0; i < 200; ++i)
        script.push_back({i * 30, QByteArray::fromHex("FF03E8EA")});
    b.sensor.play(script);
    b.sensor.wait_until_idle(20000);
    run_loop_for(200);
    QObject::disconnect(c);
    const Stats s = stats(errors);
    std::printf("frame-close error after the gap: %zu frames, mean %.3f ms, p99 %.3f ms\n", errors.size(), s.mean,
                s.p99);
    verdict("frame-close error after the gap (max)", s.max, 1.0, "ms");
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
    ui.textEdit->clear();
    int turns = 0;
    QTimer turn_counter;
    QObject::connect(&turn_counter, &QTimer::timeout, [&] { ++turns; });
    turn_counter.start(0);

    QElapsedTimer wall;
    wall.start();
    std::thread emitter([&] {
        const QByteArray frame = QByteArray::fromHex("FF03E8EA");
        for (int i = 0; i < kFrames; ++i)
            emit b.ctx->app_singal.singal_comrx(link_now(), frame.size(), frame, QStringLiteral("RX"));
    });
    while (ui.textEdit->document()->blockCount() < kFrames + 1)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double seconds = wall.elapsed() / 1000.0;
    emitter.join();
    turn_counter.stop();
    const int lines = ui.textEdit->document()->blockCount() - 1;
    std::printf("traffic log: %d frames shown in %.2f s (%.0f frames/s), %d event-loop turns meanwhile\n", lines,
                seconds, lines / seconds, turns);
    std::printf("%-44s %10s     (target: all %d shown, in order, window repainting) %s\n",
                "traffic log burst of 100000 frames", lines == kFrames ? "complete" : "INCOMPLETE", kFrames,
                lines == kFrames && turns > 10 ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char *argv[])
{
    qputenv("SENSOR_ASSISTANT_QUIET", "1");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    platform_floor();
    start_to_window();
    idle_cpu();
    Bench bench;
    frame_close(bench);
    command_cycle(bench);
    log_throughput(bench);
    return 0;
}
