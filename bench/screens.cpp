// Takes the README's screenshots: the window with the virtual sensor in the port list,
// tab by tab, after a few seconds of live traffic (a first run: the whole screen too, on
// tab 3), then the developer page and the dialogs over the window. Usage: screens
// OUTPUT_DIR [LANGUAGE [SENSOR OPTIONS...]] (language 0 Chinese, 1 English; the options
// are sensor-sim's, e.g. --usb-batch 16).
#include "app/app_context.h"
#include "link/link_flags.h"
#include "model_setup.h"
#include "sim/sim_cli.h"
#include "sim/virtual_sensor.h"
#include "ui/gui/centering.h"
#include "ui/gui/page_visibility.h"
#include "ui/language_page.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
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
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "screens: cannot create %s\n", qPrintable(out));
        return 1;
    }
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());

    QStringList sensor_arguments;
    for (int i = 3; i < argc; ++i)
        sensor_arguments << QString::fromLocal8Bit(argv[i]);
    const sim::CliResult sensor_cli = sim::parse_command_line(sensor_arguments);
    if (!sensor_cli.error.isEmpty()) {
        std::fprintf(stderr, "screens: %s\n", qPrintable(sensor_cli.error));
        return 2;
    }
    sim::VirtualSensor sensor;
    sim::Options options = sensor_cli.options;
    options.link_path = dir.path() + QStringLiteral("/virtual-sensor");
    sensor.start(options);
    qputenv("SENSOR_ASSISTANT_EXTRA_PORTS", options.link_path.toLocal8Bit());

    // A firmware image to flash on tab 4.
    QFile image(dir.path() + QStringLiteral("/firmware.bin"));
    image.open(QIODevice::WriteOnly);
    image.write(QByteArray(6000, '\x5a'));
    image.close();

    // A model for tab 1's register sweep.
    modelsetup::write_model(QStringLiteral("demo"), modelsetup::sample_ini());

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
    // The four-channel view: the sensor sends four readings, confirmed in the protocol dialog.
    shot(
        0, "tab0-four.png",
        [&] {
            sensor.set_four_channel(true);
            ctx.tab0set.comboBox->setCurrentIndex(
                ctx.tab0set.comboBox->findText(ui_text(u8"一拖四自动", ui.language_mode)));
            emit ctx.tab0set.comboBox->activated(ctx.tab0set.comboBox->currentIndex());
            ctx.tab0set.pushButton->click();
        },
        2500);
    shot(
        0, "tab0-back.png",
        [&] {
            sensor.set_four_channel(false);
            ctx.tab0set.comboBox->setCurrentIndex(0);
            emit ctx.tab0set.comboBox->activated(0);
            ctx.tab0set.pushButton->click();
        },
        2500);
    shot(
        1, "tab1.png",
        [&] {
            const int demo = ui.comboBox_3->findText(QStringLiteral("demo"));
            ui.comboBox_3->setCurrentIndex(demo);
            emit ui.comboBox_3->activated(demo);
        },
        2500);
    shot(
        2, "tab2.png", [&] { ui.pushButton_33->click(); }, 1500);
    shot(
        3, "tab3.png",
        [&] {
            ui.checkBox_4->setChecked(true);
            ui.textEdit_4->setPlainText(QStringLiteral("55 AA 01 01 01"));
            ui.pushButton_5->click();
        },
        1500);
    // Every run here is a first run (no config.ini, no ./save; tab 3's capture box starts
    // ticked): the whole screen, so that a dialog would show too, and the capture file.
    {
        const QString path = out + QStringLiteral("/first-run-screen.png");
        QGuiApplication::primaryScreen()->grabWindow(0).save(path);
        ctx.app_singal.flush_logs();
        const QString capture = ctx.app_singal.save_file_name.value(ctx.app_singal.save_file_name.size() - 1);
        std::printf("%s\ncapture file %s: %lld bytes\n", qPrintable(path), qPrintable(capture),
                    static_cast<long long>(QFileInfo(capture).size()));
    }
    shot(
        4, "tab4.png",
        [&] {
            ui.lineEdit_24->setText(dir.path() + QStringLiteral("/firmware.bin"));
            ui.lineEdit_26->setText(QStringLiteral("1"));
            ui.pushButton_28->click();
        },
        8000);
    shot(5, "tab5.png", {}, 3000);
    shot(
        5, "tab5-max.png", [&] { ui.radioButton_4->setChecked(true); }, 2500);

    // The page this variant hides, after a wrong access code; shown as the other variant
    // shows it, in place of the waveform page.
    const int wave_page = ui.tabWidget->indexOf(ui.tab_6);
    const int developer_page = ui.tabWidget->indexOf(ui.tab_7);
    set_page_shown(ui.tabWidget, wave_page, false);
    set_page_shown(ui.tabWidget, developer_page, true);
    shot(
        developer_page, "tab6.png",
        [&] {
            ui.lineEdit_36->setText(QStringLiteral("wrong"));
            ui.pushButton_31->click();
        },
        300);
    set_page_shown(ui.tabWidget, wave_page, true);
    set_page_shown(ui.tabWidget, developer_page, false);

    // A dialog over the window, where the program opens it.
    auto dialog_shot = [&](const char *name, QWidget &dialog) {
        run_loop_for(300);
        const QString path = out + QLatin1Char('/') + QLatin1String(name);
        QPixmap both = ui.grab();
        QPainter painter(&both);
        if (dialog.isVisible())
            painter.drawPixmap(dialog.x() - ui.x(), dialog.y() - ui.y(), dialog.grab());
        painter.end();
        both.save(path);
        dialog.close();
        std::printf("%s\n", qPrintable(path));
    };
    auto open_over = [&](QWidget &dialog) {
        center_over(&dialog, &ui);
        dialog.show();
    };
    ui.tabWidget->setCurrentIndex(0);
    open_over(ctx.tab0set);
    dialog_shot("dialog-protocol.png", ctx.tab0set);
    ui.tabWidget->setCurrentIndex(1);
    open_over(ctx.modbus_app);
    ctx.modbus_app.lineEdit->setText(QStringLiteral("70000"));
    ctx.modbus_app.pushButton->click();  // refused: its status line says why
    dialog_shot("dialog-write.png", ctx.modbus_app);
    open_over(ctx.mb_list);
    dialog_shot("dialog-editor.png", ctx.mb_list);

    // Refusals, each as the window shows it.
    auto refusal_shot = [&](const char *name) { dialog_shot(name, ctx.w_dialog); };
    ui.tabWidget->setCurrentIndex(2);
    ui.lineEdit_3->setText(QStringLiteral("abc"));
    ui.pushButton_3->click();
    ui.radioButton_8->setChecked(true);
    ui.spinBox->setValue(0);
    ui.pushButton_32->click();
    refusal_shot("refusal-threshold-divisor.png");
    ui.tabWidget->setCurrentIndex(1);
    ui.lineEdit_2->setText(QStringLiteral("99999"));
    emit ui.lineEdit_2->editingFinished();
    refusal_shot("refusal-timeout.png");
    ui.lineEdit_2->setText(QStringLiteral("500"));
    ui.tabWidget->setCurrentIndex(3);
    ui.lineEdit_4->setText(QStringLiteral("0"));
    ui.checkBox_5->setChecked(true);
    refusal_shot("refusal-period.png");
    ui.tabWidget->setCurrentIndex(4);
    ui.lineEdit_26->setText(QStringLiteral("300"));
    ui.pushButton_28->click();
    refusal_shot("refusal-address.png");
    sensor.vanish();
    refusal_shot("port-lost.png");
    return 0;
}
