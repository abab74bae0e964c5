// Flashing side by side: one sensor-cli call that flashes four virtual sensors against
// one that flashes a single sensor, a 64 KiB image at 115200 bit/s in 1024-byte packets
// with line time modelled. The links run in parallel, so four should take hardly longer
// than one.
#include "bench_verdict.h"
#include "sim/virtual_sensor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kImage = 64 * 1024;
// Highest allowed ratio of the two times. If one sensor takes 7.0 s, four may take 8.4 s; flashing
// them one after another would take about 28 s, a ratio near 4.
constexpr double kTarget = 1.2;

// The defaults describe a failed run, so a result counts as good only once its fields have been
// filled in.
struct Run {
    double seconds = 0.0;
    int exit_code = -1;
    bool exact = false;
};

// One sensor-cli call flashing `image` into the first `count` sensors.
Run flash(const std::vector<std::unique_ptr<sim::VirtualSensor>> &sensors, int count, const QString &image,
          const QByteArray &bytes)
{
    QStringList args{QStringLiteral("flash"), image, QStringLiteral("--baud"), QStringLiteral("115200")};
    // Gives one --port pair per sensor in a single call, so count 4 passes sensor0 to sensor3. The
    // caller must supply at least count sensors.
    for (int i = 0; i < count; ++i)
        args << QStringLiteral("--port") << sensors[size_t(i)]->link_path();
    QProcess cli;
    QElapsedTimer timer;
    // Started before the process, so the time includes launching sensor-cli. Both runs pay that
    // cost once.
    timer.start();
    cli.start(QStringLiteral(SENSOR_CLI_PATH), args);
    // Blocks the main thread without turning its event loop, so the sensors must be able to answer
    // without it.
    cli.waitForFinished(300000);
    Run run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    // The exit code means something only after a normal exit; a crash is mapped to -1 so that it
    // cannot pass for success.
    run.exit_code = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    if (run.exit_code != 0)
        std::fputs(cli.readAllStandardError().constData(), stderr);
    // Starts true and is and-ed with each comparison, so one differing image among the first count
    // sensors makes the whole run inexact.
    run.exact = true;
    for (int i = 0; i < count; ++i)
        run.exact = run.exact && sensors[size_t(i)]->bootloader_image() == bytes;
    return run;
}

// A non-zero exit code takes precedence over the image check; an empty string means that neither
// has anything to report.
QString verdict(const Run &run)
{
    if (run.exit_code != 0)
        return QStringLiteral("  EXIT %1").arg(run.exit_code);
    return run.exact ? QString() : QStringLiteral("  IMAGE NOT EXACT");
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Declared before the sensors and therefore destroyed after them, so the folder holding their
    // links outlasts them.
    QTemporaryDir dir;
    std::vector<std::unique_ptr<sim::VirtualSensor>> sensors;
    for (int i = 0; i < 4; ++i) {
        sim::Options options;
        options.link_path = dir.path() + QStringLiteral("/sensor%1").arg(i);
        options.line_time = true;
        // Held by pointer, so a sensor stays at its address when the vector grows.
        auto sensor = std::make_unique<sim::VirtualSensor>();
        QString error;
        if (!sensor->start(options, &error)) {
            std::fprintf(stderr, "virtual sensor: %s\n", qPrintable(error));
            return 1;
        }
        sensors.push_back(std::move(sensor));
    }
    // Serves both as the content of the file and as the reference each sensor's image is compared
    // with.
    const QByteArray bytes(kImage, '\x5a');
    QFile image(dir.path() + QStringLiteral("/fw.bin"));
    if (!image.open(QIODevice::WriteOnly) || image.write(bytes) != kImage)
        return 1;
    // Closing flushes what QFile still buffers; sensor-cli is another process and must find all
    // 65536 bytes on disk.
    image.close();

    const Run one = flash(sensors, 1, image.fileName(), bytes);
    const Run four = flash(sensors, 4, image.fileName(), bytes);
    const double ratio = four.seconds / one.seconds;
    std::printf("%-44s %10.3f s%s\n", "sensor-cli: 64 KiB into 1 sensor", one.seconds, qPrintable(verdict(one)));
    std::printf("%-44s %10.3f s   (ratio %.3f, target <= %.2f) %s%s\n", "sensor-cli: 64 KiB into 4 sensors at once",
                four.seconds, ratio, kTarget, bench::mark(ratio <= kTarget), qPrintable(verdict(four)));
    return bench::exit_status();
}
