#pragma once
// Virtual sensors on pseudo-terminals in this process, and sensor-cli run against them
// as a separate program, the way a production-line script runs it.
#include "sim/virtual_sensor.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

struct CliRun {
    int exit_code = -1;  // -1: did not finish in time (then killed)
    QByteArray out;
    QByteArray err;
    QStringList lines() const
    {
        QStringList all = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return all;
    }
};

class CliFixture {
public:
    static constexpr int kRunMs = 60000;

    explicit CliFixture(const sim::Options &options = {}, int sensors = 1)
    {
        for (int i = 0; i < sensors; ++i)
            add_sensor(options);
    }

    sim::VirtualSensor &add_sensor(const sim::Options &options)
    {
        sim::Options o = options;
        o.link_path = dir.path() + QStringLiteral("/sensor%1").arg(sensors.size());
        auto sensor = std::make_unique<sim::VirtualSensor>();
        QString error;
        if (!sensor->start(o, &error))
            qFatal("virtual sensor: %s", qPrintable(error));
        sensors.push_back(std::move(sensor));
        return *sensors.back();
    }

    QString port(int i = 0) const { return dir.path() + QStringLiteral("/sensor%1").arg(i); }
    sim::VirtualSensor &sensor(int i = 0) { return *sensors[size_t(i)]; }

    // What to set on the process before it starts: its standard output, its program.
    using Setup = std::function<void(QProcess &)>;

    // Starts sensor-cli with `args`; the caller waits with wait().
    std::unique_ptr<QProcess> launch(const QStringList &args, const Setup &setup = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral(SENSOR_CLI_PATH));
        process->setArguments(args);
        // Records of interrupted flashes go to the scratch folder, not the user's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.path() + QStringLiteral("/data"));
        process->setProcessEnvironment(environment);
        if (setup)
            setup(*process);
        process->start();
        if (!process->waitForStarted(5000))
            qFatal("sensor-cli did not start");
        return process;
    }

    // Waits (serving this thread's events) until the program ends or `ms` pass.
    static CliRun wait(QProcess &process, int ms = kRunMs)
    {
        QEventLoop loop;
        QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                         &QEventLoop::quit);
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        CliRun run;
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        } else if (process.exitStatus() == QProcess::NormalExit) {
            run.exit_code = process.exitCode();
        }
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    // Sends `signal` to the running program; nothing once it has ended (its id is then 0,
    // and kill(0) would reach this test's whole process group).
    static void send_signal(const QProcess &process, int signal)
    {
        if (process.state() != QProcess::NotRunning && process.processId() > 0)
            ::kill(pid_t(process.processId()), signal);
    }

    CliRun run(const QStringList &args, int ms = kRunMs, const Setup &setup = {})
    {
        auto process = launch(args, setup);
        return wait(*process, ms);
    }

    testsupport::ScratchDir dir;
    std::vector<std::unique_ptr<sim::VirtualSensor>> sensors;
};
