#pragma once
#include "cli/outcome.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

class SensorLink;

// What a job reports while it runs; the reporter turns it into a progress bar, a JSON
// event or nothing.
struct JobProgress {
    int done = 0;           // packets (or readings) done
    int total = 0;          // 0: unknown
    int percent = -1;       // -1: unknown
    qint64 bytes_done = 0;  // for the rate and the time left; 0: unknown
    qint64 bytes_total = 0;
    QString stage;  // "handshake", "download", ... in plain words
};

// The work of one subcommand on one port. The runner opens the port, calls start(),
// and waits for finished(); interrupt() asks a running job to stop as the window's
// stop button would (it still ends with finished()).
class PortJob : public QObject {
    Q_OBJECT
public:
    explicit PortJob(QObject *parent = nullptr) : QObject(parent) {}

    // Which tab's engine the job drives.
    virtual void start(SensorLink &link) = 0;
    virtual void interrupt() = 0;

signals:
    // Exactly once. `message` is one plain line for standard error when the outcome is
    // not ok, or a short summary ("64 KiB in 7.1 s") when it is.
    void finished(Outcome outcome, const QString &message);
    void progress(const JobProgress &progress);
    // A result line for standard output (a CSV line, a register value ...).
    void output(const QString &line);
    // A structured result, printed as such with --json.
    void event(const QJsonObject &fields);
    // Something the user should know that does not end the job.
    void warning(const QString &text);

protected:
    // Ends the job once: the send flag goes off, on_end() runs, then finished(). Later
    // calls (a reply racing an interrupt) do nothing.
    void end(Outcome outcome, const QString &message);
    bool ended() const { return ended_; }
    // What a job undoes at its end besides the send flag: timers, hooks, a running setting.
    virtual void on_end() {}

    SensorLink *link_ = nullptr;  // set by start()

private:
    bool ended_ = false;
};
