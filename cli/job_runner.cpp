#include "cli/job_runner.h"

#include "cli/port_job.h"
#include "cli/reporter.h"
#include "cli/sensor_link.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Time an interrupted job has to stop by itself (a flash sends its stop, a link
// re-opens at the default speed) before its port is closed regardless.
constexpr int kGraceMs = 3000;

int signal_pipe[2] = {-1, -1};

void on_signal(int)
{
    const char one = 1;
    [[maybe_unused]] const auto n = ::write(signal_pipe[1], &one, 1);
}

}  // namespace

struct JobRunner::Port {
    int index = 0;
    QString name;
    std::unique_ptr<SensorLink> link;
    std::unique_ptr<PortJob> job;
    bool done = false;
    ExitCode code = ExitCode::ok;
};

JobRunner::JobRunner(const QStringList &ports, int baud, JobFactory make_job, Reporter &reporter)
    : names_(ports),
      baud_(baud),
      make_job_(std::move(make_job)),
      reporter_(reporter)
{
}

JobRunner::~JobRunner() = default;

ExitCode JobRunner::run()
{
    QEventLoop loop;
    loop_ = &loop;
    for (int i = 0; i < names_.size(); ++i) {
        auto port = std::make_unique<Port>();
        port->index = i;
        port->name = names_[i];
        ports_.push_back(std::move(port));
    }
    running_ = int(ports_.size());
    // Each port opens and starts in turn; the jobs then run side by side.
    for (auto &port : ports_)
        start(*port);
    if (running_ > 0)
        loop.exec();
    loop_ = nullptr;
    reporter_.summary();
    for (const auto &port : ports_)
        if (port->code != ExitCode::ok)
            return port->code;
    return ExitCode::ok;
}

void JobRunner::start(Port &port)
{
    reporter_.started(port.index);
    port.link = std::make_unique<SensorLink>();
    if (!port.link->open(port.name, baud_)) {
        // Short names ("ttyUSB0") live in /dev, as the port list shows them.
        const QString device = port.name.contains(QLatin1Char('/')) ? port.name : QStringLiteral("/dev/") + port.name;
        QString why;
        if (port.link->denied())
            why = QStringLiteral("cannot open the port: permission denied (add yourself to the dialout group)");
        else if (!QFileInfo::exists(device))
            why = QStringLiteral("cannot open the port: no such device (see sensor-cli ports)");
        else
            why = QStringLiteral("cannot open the port at %1 bit/s").arg(baud_);
        finish(port, ExitCode::port_failed, why);
        return;
    }
    port.job = make_job_();
    Port *p = &port;
    connect(port.job.get(), &PortJob::finished, this,
            [this, p](ExitCode code, const QString &message) { finish(*p, code, message); });
    connect(port.job.get(), &PortJob::progress, this,
            [this, p](const JobProgress &progress) { reporter_.progress(p->index, progress); });
    connect(port.job.get(), &PortJob::output, this,
            [this, p](const QString &line) { reporter_.output(p->index, line); });
    connect(port.job.get(), &PortJob::event, this,
            [this, p](const QJsonObject &fields) { reporter_.event(p->index, fields); });
    connect(port.link.get(), &SensorLink::port_lost, this, [this, p] {
        finish(*p, ExitCode::interrupted, QStringLiteral("the port was lost (unplugged or hung up)"));
    });
    port.job->start(*port.link);
}

void JobRunner::finish(Port &port, ExitCode code, const QString &message)
{
    if (port.done)
        return;
    port.done = true;
    port.code = code;
    if (port.link)
        port.link->close();
    reporter_.finished(port.index, code, message);
    if (--running_ == 0 && loop_)
        loop_->quit();
}

void JobRunner::interrupt()
{
    for (auto &port : ports_) {
        if (!port->done && port->job)
            port->job->interrupt();
    }
    QTimer::singleShot(kGraceMs, this, [this] {
        for (auto &port : ports_)
            finish(*port, ExitCode::interrupted, QStringLiteral("interrupted"));
    });
}

void catch_interrupts(QObject *context, std::function<void()> handler)
{
    if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    auto *notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        char drained[16];
        while (::read(signal_pipe[0], drained, sizeof drained) > 0) {}
        handler();
    });
}
