// Firmware download time against the protocol's own limit: a 64 KiB image at 115200
// bit/s in 1024-byte packets to the virtual bootloader with line time modelled. The
// limit is the line time of every byte both ways plus one 10 ms silence gap per reply.
#include "app/app_context.h"
#include "sim/virtual_sensor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());

    constexpr int kImage = 64 * 1024, kPacket = 1024, kBaud = 115200;
    sim::VirtualSensor sensor;
    sim::Options options;
    options.link_path = dir.path() + QStringLiteral("/sensor");
    options.line_time = true;
    sensor.start(options);
    qputenv("SENSOR_ASSISTANT_EXTRA_PORTS", options.link_path.toLocal8Bit());
    QFile image(dir.path() + QStringLiteral("/fw.bin"));
    image.open(QIODevice::WriteOnly);
    image.write(QByteArray(kImage, '\x3c'));
    image.close();

    AppContext ctx(app);
    ctx.start();
    MainUi &ui = ctx.ui_app;
    ui.comboBox->setCurrentIndex(ui.comboBox->findText(options.link_path));
    ui.comboBox_2->setCurrentIndex(ui.comboBox_2->findText(QString::number(kBaud)));
    ui.tabWidget->setCurrentIndex(4);
    ui.lineEdit_24->setText(image.fileName());
    ui.lineEdit_26->setText(QStringLiteral("1"));
    ui.pushButton->click();
    sensor.wait_for_peer(true, 5000);

    QElapsedTimer timer;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ui.label_24->text() != QStringLiteral("正在握手......")
            && ui.label_24->text() != QStringLiteral("下载中......"))
            loop.quit();
    });
    timer.start();
    ui.pushButton_28->click();
    poll.start(1);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = timer.nsecsElapsed() / 1e9;

    const int packets = kImage / kPacket;
    const int handshake = 16 + int(QStringLiteral("fw.bin").size()), reply = 16;
    const double line = ((handshake + reply) + packets * (kPacket + 15 + reply)) * 10.0 / kBaud;
    const double limit = line + (packets + 1) * 0.010;
    const bool exact = sensor.bootloader_image() == QByteArray(kImage, '\x3c');
    std::printf("%-44s %10.3f s   (limit %.3f s, ratio %.3f, target <= 1.050) %s%s\n", "64 KiB flashed at 115200 bit/s",
                elapsed, limit, elapsed / limit, elapsed / limit <= 1.05 ? "ok" : "OVER",
                exact ? "" : "  IMAGE NOT EXACT");
    ui.pushButton->click();
    return 0;
}
