#pragma once
#include "cli/port_job.h"

#include <QTimer>
#include <optional>

class OptionReader;

// The upgrade tab's version query on a link, for the version subcommand and for a flash
// that verifies the version it left. It asks until the version comes or `tries`
// requests stay unanswered: other packets the sensor sends meanwhile are no answer, and
// the query goes on regardless of what they did to the engine.
class VersionQuery : public QObject {
    Q_OBJECT
public:
    // `tries` 0: the window's limit; `reply_wait_ms` 0: the engine's wait for a reply.
    VersionQuery(SensorLink &link, int address, int tries, int baud, int reply_wait_ms, QObject *parent = nullptr);
    void start();
    void stop();  // as the query button does while a query runs

signals:
    // Exactly one of these, once.
    void answered(const QString &version);
    void failed(Outcome outcome, const QString &message);

private:
    void status(int query_status);
    void cycle(int sent);
    void fail(Outcome outcome, const QString &message);

    SensorLink &link_;
    int address_;
    int tries_;
    int baud_;
    int reply_wait_ms_;
    int sent_at_start_ = 0;
    bool done_ = false;
    QTimer last_wait_;  // the reply time of the last request
};

struct VersionOptions {
    int address = 255;      // the upgrade tab's address field
    int tries = 0;          // 0: the window's limit
    int reply_wait_ms = 0;  // 0: the engine's wait for a reply
};

// version: the upgrade tab's version query.
class VersionJob : public PortJob {
    Q_OBJECT
public:
    explicit VersionJob(const VersionOptions &options);
    void start(SensorLink &link) override;
    void interrupt() override;
    const VersionOptions &options() const { return options_; }

private:
    VersionOptions options_;
    VersionQuery *query_ = nullptr;
};

// --address as the upgrade tab reads its field; the usage text when it does not fit.
std::optional<QString> read_upgrade_address(const OptionReader &reader, int &address);
