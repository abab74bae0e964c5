#pragma once
#include "cli/cli_options.h"
#include "cli/port_job.h"

#include <QElapsedTimer>
#include <QString>

// flash: the upgrade tab's download, armed and stopped as its start/stop button does,
// with the speed change and the continue option of the tab.
class FlashJob : public PortJob {
    Q_OBJECT
public:
    explicit FlashJob(const CliOptions &options);
    void start(SensorLink &link) override;
    void interrupt() override;

    // Why the engine could not use `path` (missing, unreadable, empty, too large).
    static QString unusable_file_reason(const QString &path, int packet_len);

private:
    void status(int download_status);
    void report(bool complete);

    CliOptions options_;
    qint64 image_size_ = 0;
    JobProgress last_;  // the last progress reported
    QElapsedTimer since_start_;
};

// version: the upgrade tab's version query.
class VersionJob : public PortJob {
    Q_OBJECT
public:
    explicit VersionJob(const CliOptions &options);
    void start(SensorLink &link) override;
    void interrupt() override;

private:
    void status(int query_status);

    CliOptions options_;
};
