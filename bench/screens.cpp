// Takes the README's screenshots: the window with the virtual sensor in the port list,
// tab by tab, after a few seconds of live traffic. Usage: screens OUTPUT_DIR [LANGUAGE]
// (language 0 Chinese, 1 English).
#include "app/app_context.h"
#include "link/link_flags.h"
#include "sim/sim_cli.h"
#include "sim/virtual_sensor.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

void run_loop_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    if (argc < 2) {
        std::fprintf(stderr, "usage: screens OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());

    sim::VirtualSensor sensor;
    sim::Options options = sim::command_line_defaults();
    options.link_path = dir.path() + QStringLiteral("/virtual-sensor");
    sensor.start(options);
    qputenv("SENSOR_ASSISTANT_EXTRA_PORTS", options.link_path.toLocal8Bit());

    // A firmware image to flash on tab 4.
    QFile image(dir.path() + QStringLiteral("/firmware.bin"));
    image.open(QIODevice::WriteOnly);
    image.write(QByteArray(6000, '\x5a'));
    image.close();

    AppContext ctx(app);
    ctx.start();
    MainUi &ui = ctx.ui_app;
    if (argc > 2 && QLatin1String(argv[2]) == QLatin1String("1"))
        ui.radioButton_6->setChecked(true);  // English
    ui.show();
    ui.comboBox->setCurrentIndex(ui.comboBox->findText(options.link_path));
    ui.pushButton->click();

    auto shot = [&](int tab, const char *name, const std::function<void()> &before, int wait_ms) {
        ui.tabWidget->setCurrentIndex(tab);
        if (before)
            before();
        run_loop_for(wait_ms);
        const QString path = out + QLatin1Char('/') + QLatin1String(name);
        ui.grab().save(path);
        std::printf("%s\n", qPrintable(path));
    };
    shot(0, "tab0.png", {}, 2500);
    shot(1, "tab1.png", {}, 2500);
    shot(2, "tab2.png", [&] { ui.pushButton_33->click(); }, 1500);
    shot(3, "tab3.png", [&] {
        ui.checkBox_4->setChecked(true);
        ui.textEdit_4->setPlainText(QStringLiteral("55 AA 01 01 01"));
        ui.pushButton_5->click();
    }, 1500);
    shot(4, "tab4.png", [&] {
        ui.lineEdit_24->setText(dir.path() + QStringLiteral("/firmware.bin"));
        ui.lineEdit_26->setText(QStringLiteral("1"));
        ui.pushButton_28->click();
    }, 8000);
    shot(5, "tab5.png", {}, 3000);
    shot(5, "tab5-max.png", [&] { ui.radioButton_4->setChecked(true); }, 2500);

    // Refusals, each as the window shows it.
    auto dialog_shot = [&](const char *name) {
        run_loop_for(300);
        const QString path = out + QLatin1Char('/') + QLatin1String(name);
        QPixmap both = ui.grab();
        QPainter painter(&both);
        if (ctx.w_dialog.isVisible())
            painter.drawPixmap(ctx.w_dialog.x() - ui.x(), ctx.w_dialog.y() - ui.y(), ctx.w_dialog.grab());
        painter.end();
        both.save(path);
        ctx.w_dialog.close();
        std::printf("%s\n", qPrintable(path));
    };
    ui.tabWidget->setCurrentIndex(2);
    ui.lineEdit_3->setText(QStringLiteral("abc"));
    ui.pushButton_3->click();
    ui.radioButton_8->setChecked(true);
    ui.spinBox->setValue(0);
    ui.pushButton_32->click();
    dialog_shot("refusal-threshold-divisor.png");
    ui.tabWidget->setCurrentIndex(1);
    ui.lineEdit_2->setText(QStringLiteral("99999"));
    emit ui.lineEdit_2->editingFinished();
    dialog_shot("refusal-timeout.png");
    ui.lineEdit_2->setText(QStringLiteral("500"));
    ui.tabWidget->setCurrentIndex(3);
    ui.lineEdit_4->setText(QStringLiteral("0"));
    ui.checkBox_5->setChecked(true);
    dialog_shot("refusal-period.png");
    ui.tabWidget->setCurrentIndex(4);
    ui.lineEdit_26->setText(QStringLiteral("300"));
    ui.pushButton_28->click();
    dialog_shot("refusal-address.png");
    sensor.vanish();
    dialog_shot("port-lost.png");
    return 0;
}
