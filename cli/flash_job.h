#pragma once
#include "cli/port_job.h"

#include "upgrade/firmware_image.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <optional>

class VersionQuery;

struct FlashOptions {
    QString file;
    int address = 255;  // the upgrade tab's address field
    int packet_len = 1024;
    int speed_slider = 0;  // 0 default, 1 middle, 2 high
    bool carry_on = false;
    int tries = 0;          // handshakes; 0: the window's limit
    int reply_wait_ms = 0;  // how long the bootloader may take to answer; 0: the engine's default
    std::optional<QString> verify_version;
    bool dry_run = false;
    // The image, read once before any port opened: the packets are cut from these bytes,
    // and the checksum printed and recorded is theirs.
    QByteArray image;
    QString sha256;
    qint64 size = 0;
};

// flash: the upgrade tab's download, armed and stopped as its start/stop button does,
// with the speed change and the continue option of the tab. While it runs, a record of
// what it writes stays on disk (flash_record.h), so that --continue resumes only that.
class FlashJob : public PortJob {
    Q_OBJECT
public:
    explicit FlashJob(const FlashOptions &options);
    void start(SensorLink &link) override;
    void interrupt() override;
    const FlashOptions &options() const { return options_; }

    // Why `path` gives no image (missing, a folder, a FIFO or device, unreadable, empty,
    // too large), as one line.
    static QString unusable_file_reason(const QString &path, const FirmwareImage &image);

private:
    void status(int download_status);
    void report(bool complete);
    void flashed();
    void print_image();
    void record_flash();

    FlashOptions options_;
    JobProgress last_;  // the last progress reported
    QElapsedTimer since_start_;
    VersionQuery *verify_ = nullptr;  // after the image is in, with --verify-version
};
