#pragma once
#include "cli/outcome.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class PortJob;
class QEventLoop;
class Reporter;
class SensorLink;

// Runs one job per port, all at once, each on a link of its own, and waits until every
// one has finished. The failure of one port never stops the others. Ctrl-C (SIGINT) and
// SIGTERM interrupt every running job as its stop button would; so does standard output
// failing, since nobody would learn what the jobs did, and every port then ends as
// "write failed" (or interrupted, when the write was stuck until an interrupt).
class JobRunner : public QObject {
    Q_OBJECT
public:
    using JobFactory = std::function<std::unique_ptr<PortJob>()>;
    // `ports` as given; each opens as the port name, `trace` shows every byte.
    JobRunner(const QStringList &ports, int baud, bool trace, JobFactory make_job, Reporter &reporter);
    ~JobRunner() override;

    // The exit code: 0 when every port succeeded, else that of the first port (in the
    // order given) that failed.
    ExitCode run();

    // Asks every running job to stop; any still running after a grace period is ended.
    void interrupt();

private:
    struct Port;
    void start(Port &port);
    void finish(Port &port, Outcome outcome, const QString &message);
    // Every running job asked to stop; those still running after the grace are ended.
    void stop_all();
    // After each report that went to standard output: stops the work once it failed.
    void check_results();

    QStringList names_;
    int baud_;
    bool trace_;
    JobFactory make_job_;
    Reporter &reporter_;
    std::vector<std::unique_ptr<Port>> ports_;
    int running_ = 0;
    bool stopping_for_results_ = false;
    QEventLoop *loop_ = nullptr;
};
