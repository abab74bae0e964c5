#include "cli/job_runner.h"

#include "cli/port_job.h"
#include "cli/reporter.h"
#include "cli/sensor_link.h"

#include "link/link_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

// Time an interrupted job has to stop by itself (a flash sends its stop, a link
// re-opens at the default speed) before its port is closed regardless.
constexpr int kGraceMs = 3000;

}  // namespace

struct JobRunner::Port {
    int index = 0;
    QString name;
    std::unique_ptr<SensorLink> link;
    std::unique_ptr<PortJob> job;
    bool done = false;
    ExitCode code = ExitCode::ok;
};

JobRunner::JobRunner(const QStringList &ports, int baud, bool trace, JobFactory make_job, Reporter &reporter)
    : names_(ports),
      baud_(baud),
      trace_(trace),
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
    ExitCode code = ExitCode::ok;
    for (const auto &port : ports_)
        if (port->code != ExitCode::ok) {
            code = port->code;
            break;
        }
    reporter_.summary(code);
    // The results, or the final event, that did not reach standard output.
    if (code == ExitCode::ok && reporter_.results_lost())
        code = ExitCode::interrupted;
    return code;
}

void JobRunner::start(Port &port)
{
    reporter_.started(port.index);
    check_results();
    if (stopping_for_results_)
        return finish(port, Outcome::write_failed, reporter_.results_lost()->why);
    port.link = std::make_unique<SensorLink>();
    if (trace_) {
        const double opened_at = link_now();
        Port *p = &port;
        port.link->trace_wire();
        connect(port.link.get(), &SensorLink::wire, this,
                [this, p, opened_at](double time, const QByteArray &bytes, bool sent) {
                    reporter_.traffic(p->index, time, opened_at, bytes, sent);
                });
    }
    if (!port.link->open(port.name, baud_))
        return finish(port, Outcome::port_failed, port.link->open_failure_text());
    port.job = make_job_();
    Port *p = &port;
    connect(port.job.get(), &PortJob::finished, this,
            [this, p](Outcome outcome, const QString &message) { finish(*p, outcome, message); });
    connect(port.job.get(), &PortJob::progress, this, [this, p](const JobProgress &progress) {
        reporter_.progress(p->index, progress);
        check_results();
    });
    connect(port.job.get(), &PortJob::output, this, [this, p](const QString &line) {
        reporter_.output(p->index, line);
        check_results();
    });
    connect(port.job.get(), &PortJob::event, this, [this, p](const QJsonObject &fields) {
        reporter_.event(p->index, fields);
        check_results();
    });
    connect(port.job.get(), &PortJob::warning, this, [this, p](const QString &text) {
        reporter_.warning(p->index, text);
        check_results();
    });
    connect(port.link.get(), &SensorLink::port_lost, this, [this, p] {
        finish(*p, Outcome::interrupted, QStringLiteral("the port was lost (unplugged or hung up)"));
    });
    port.job->start(*port.link);
}

void JobRunner::finish(Port &port, Outcome outcome, const QString &message)
{
    if (port.done)
        return;
    port.done = true;
    QString text = message;
    // A job that did its work, or was stopped because its results could not be written,
    // ends as what became of its results.
    const auto &lost = reporter_.results_lost();
    if (lost && (outcome == Outcome::ok || (stopping_for_results_ && outcome == Outcome::interrupted))) {
        outcome = lost->interrupted ? Outcome::interrupted : Outcome::write_failed;
        text = lost->why;
    }
    port.code = outcome_exit_code(outcome);
    if (port.link)
        port.link->close();
    reporter_.finished(port.index, outcome, text);
    check_results();
    // The ending itself did not reach standard output (--json).
    if (port.code == ExitCode::ok && reporter_.results_lost())
        port.code = ExitCode::interrupted;
    if (--running_ == 0 && loop_)
        loop_->quit();
}

void JobRunner::check_results()
{
    if (stopping_for_results_ || !reporter_.results_lost())
        return;
    stopping_for_results_ = true;
    // Not inside the report that failed: the job that made it is in the middle of its work.
    QMetaObject::invokeMethod(
        this, [this] { stop_all(); }, Qt::QueuedConnection);
}

void JobRunner::stop_all()
{
    for (auto &port : ports_) {
        if (!port->done && port->job)
            port->job->interrupt();
    }
    QTimer::singleShot(kGraceMs, this, [this] {
        for (auto &port : ports_)
            finish(*port, Outcome::interrupted, QStringLiteral("interrupted"));
    });
}

void JobRunner::interrupt() { stop_all(); }
