// Firmware download time against the line: a 64 KiB image at 115200 bit/s to the
// virtual bootloader with line time modelled, in 1024-byte and in 128-byte packets. The
// figure is the ratio to the line time of every byte of every request and reply; what
// is above 1 is the time the program adds between a reply and the next request.
#include "app/app_context.h"
#include "bench_verdict.h"
#include "sim/virtual_sensor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kImage = 64 * 1024, kBaud = 115200;

struct FlashRun {
    double seconds = 0;
    bool exact = false;
};

// Each call builds its own sensor and AppContext, so no state of one packet size carries over to
// the next. The sensor is declared first and so outlives the program under test.
FlashRun flash(QApplication &app, const QString &folder, int packet)
{
    sim::VirtualSensor sensor;
    sim::Options options;
    options.link_path = folder + QStringLiteral("/sensor");
    options.line_time = true;
    sensor.start(options);
    // Must be set before the AppContext fills its port list; if the link were missing there,
    // findText() would return -1 and no port would be selected.
    qputenv("SENSOR_ASSISTANT_EXTRA_PORTS", options.link_path.toLocal8Bit());

    AppContext ctx(app);
    ctx.start();
    MainUi &ui = ctx.ui_app;
    ui.comboBox->setCurrentIndex(ui.comboBox->findText(options.link_path));
    ui.comboBox_2->setCurrentIndex(ui.comboBox_2->findText(QString::number(kBaud)));
    ui.tabWidget->setCurrentIndex(4);
    ui.lineEdit_24->setText(folder + QStringLiteral("/fw.bin"));
    ui.lineEdit_26->setText(QStringLiteral("1"));
    ui.comboBox_6->setCurrentIndex(ui.comboBox_6->findText(QString::number(packet)));
    // Port, baud rate and tab are chosen before this click opens the port. The wait then gives the
    // program up to 5 s to appear at the sensor's end.
    ui.pushButton->click();
    sensor.wait_for_peer(true, 5000);

    QElapsedTimer timer;
    QEventLoop loop;
    QTimer poll;
    // The end is recognised by label_24 showing neither the handshake nor the downloading text, so
    // a failure message ends the wait too. Both strings must match what the page displays in its
    // current language, or the loop would quit at the first poll.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ui.label_24->text() != QStringLiteral("正在握手......")
            && ui.label_24->text() != QStringLiteral("下载中......"))
            loop.quit();
    });
    timer.start();
    // Clicked before polling starts, so that the text left from before the download is not taken
    // for its end.
    ui.pushButton_28->click();
    // Polling every millisecond adds about 1 ms to the result, little against a download of
    // several seconds.
    poll.start(1);
    // Ends the wait after 120 s if the label never leaves its running texts.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    FlashRun run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.exact = sensor.bootloader_image() == QByteArray(kImage, '\x3c');
    ui.pushButton->click();
    return run;
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    QTemporaryDir dir;
    // Files the program writes under relative paths land in the temporary folder and vanish with
    // it.
    QDir::setCurrent(dir.path());
    QFile image(dir.path() + QStringLiteral("/fw.bin"));
    image.open(QIODevice::WriteOnly);
    image.write(QByteArray(kImage, '\x3c'));
    image.close();

    // Small packets mean more turnarounds, 512 against 64, hence the looser target. Over the line
    // time, 1.10 leaves about 1.4 ms per 128-byte packet, and 1.05 about 4.6 ms per 1024-byte
    // packet.
    const struct {
        int packet;
        double target;
    } sizes[] = {{1024, 1.05}, {128, 1.10}};
    for (const auto &size : sizes) {
        const FlashRun run = flash(app, dir.path(), size.packet);
        // Both sizes divide 65536 exactly, so the integer division loses no partial packet.
        const int packets = kImage / size.packet;
        const int handshake = 16 + int(QStringLiteral("fw.bin").size()), reply = 16;
        // Counts 10 bit times per byte: start bit, eight data bits, stop bit. For 1024-byte
        // packets that is 22 + 16 + 64 * (1024 + 15 + 16) = 67558 bytes, or 5.864 s; for 128-byte
        // packets 81446 bytes, or 7.070 s.
        const double line = ((handshake + reply) + packets * (size.packet + 15 + reply)) * 10.0 / kBaud;
        const double ratio = run.seconds / line;
        std::printf("%-44s %10.3f s   (line time %.3f s, ratio %.3f, target <= %.3f) %s%s\n",
                    qPrintable(QStringLiteral("64 KiB flashed at 115200 bit/s, %1-byte packets").arg(size.packet)),
                    run.seconds, line, ratio, size.target, bench::mark(ratio <= size.target),
                    run.exact ? "" : "  IMAGE NOT EXACT");
    }
    return bench::exit_status();
}
