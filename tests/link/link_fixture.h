#pragma once
// A program (its whole application context, offscreen) wired to virtual sensors over
// real pseudo-terminals.
#include "app/app_context.h"
#include "link/link_flags.h"
#include "sim/virtual_sensor.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

class LinkFixture {
public:
    static constexpr int kWaitMs = 5000;

    // Runs in the scratch directory before the program is created (model files, say).
    using Prepare = std::function<void()>;

    // Starts `sensors` virtual sensors (each with `options`) and the program, with the
    // sensors' links in its port list.
    explicit LinkFixture(const sim::Options &options = {}, int sensors = 1, const Prepare &prepare = {})
    {
        QStringList links;
        for (int i = 0; i < sensors; ++i) {
            sim::Options o = options;
            o.link_path = dir.path() + QStringLiteral("/sensor%1").arg(i);
            auto sensor = std::make_unique<sim::VirtualSensor>();
            QString error;
            if (!sensor->start(o, &error))
                qFatal("virtual sensor: %s", qPrintable(error));
            links << o.link_path;
            this->sensors.push_back(std::move(sensor));
        }
        start_program(links, prepare);
    }

    // No virtual sensor: the program lists `extra_ports`, for instance one end of a
    // pseudo-terminal pair whose other end a foreign peer holds.
    explicit LinkFixture(const QStringList &extra_ports, const Prepare &prepare = {})
    {
        start_program(extra_ports, prepare);
    }

    void start_program(const QStringList &ports, const Prepare &prepare)
    {
        testsupport::write_form_settings();
        if (prepare)
            prepare();
        qputenv("SENSOR_ASSISTANT_EXTRA_PORTS", ports.join(QLatin1Char(':')).toLocal8Bit());
        ctx = std::make_unique<AppContext>(*qApp);
        ctx->start();
    }

    ~LinkFixture()
    {
        ctx.reset();
        sensors.clear();
        qunsetenv("SENSOR_ASSISTANT_EXTRA_PORTS");
    }

    MainUi &ui() { return ctx->ui_app; }
    sim::VirtualSensor &sensor(int i = 0) { return *sensors[size_t(i)]; }
    QString link(int i = 0) const { return dir.path() + QStringLiteral("/sensor%1").arg(i); }

    // Chooses the sensor's port in the top bar and clicks the open button.
    bool open(int i = 0)
    {
        const int index = ui().comboBox->findText(link(i));
        if (index < 0)
            return false;
        ui().comboBox->setCurrentIndex(index);
        ui().pushButton->click();
        return ui().pushButton->text() == QStringLiteral("关闭串口") && sensor(i).wait_for_peer(true, kWaitMs);
    }

    // Chooses `path` in the top bar and clicks the open button.
    bool open_path(const QString &path)
    {
        const int index = ui().comboBox->findText(path);
        if (index < 0)
            return false;
        ui().comboBox->setCurrentIndex(index);
        ui().pushButton->click();
        return ui().pushButton->text() == QStringLiteral("关闭串口");
    }

    void select_tab(int tab) { ui().tabWidget->setCurrentIndex(tab); }

    // The lines of a log box (without the trailing empty line).
    static QStringList lines(QTextEdit *box)
    {
        QStringList all = box->toPlainText().split(QLatin1Char('\n'));
        if (!all.isEmpty() && all.last().isEmpty())
            all.removeLast();
        return all;
    }

    testsupport::ScratchDir dir;
    std::vector<std::unique_ptr<sim::VirtualSensor>> sensors;
    std::unique_ptr<AppContext> ctx;
};

// A QApplication with the program's resources, for the link tests.
#define LINK_TEST_MAIN(TestClass)                                                                                      \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        QApplication app(argc, argv);                                                                                  \
        Q_INIT_RESOURCE(resource);                                                                                     \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
