#include "cli/flash_job.h"

#include "cli/sensor_link.h"
#include "link/link_clock.h"
#include "ui/language_page.h"
#include "upgrade/upgrade_jobs.h"
#include "upgrade/upgrade_texts.h"

#include <QFile>
#include <QFileInfo>

// How the ends of the upgrade engine become exit codes:
//
//   code  when
//   0     download status 2 (the sensor acknowledged the last packet);
//         version: query status 5 (the version text is printed)
//   2     FILE does not exist, cannot be read, is empty or needs more than 65535
//         packets: nothing was sent, the argument is at fault
//   3     the port is not open when the job is armed, or it closed during the run
//         because it could not be re-opened at a changed speed
//   4     the engine gave up without a single sensor status: handshake (6), data (3),
//         speed change (14, 15), version query (3) timed out unanswered
//   5     the sensor answered with a status that is not acceptance: at once for a
//         handshake reply other than 0 (accepted), 1 (not in upgrade mode yet, which
//         the engine retries) and 5; a data reply with an error status is sent again
//         as the window does, so it fails only when the engine's limit ends the
//         download (status 3 with the sensor's status left in error_sta)
//   6     Ctrl-C, stopped as the stop button does; the runner reports a lost port the
//         same way
namespace {

// Engine stages (pack_type).
constexpr int kStageHandshake = 1;
constexpr int kStageSpeed = 5;

// Handshake statuses the window's retries may still turn into acceptance.
bool handshake_may_succeed(int sensor_status) { return sensor_status == 0 || sensor_status == 1 || sensor_status == 5; }

QString sensor_status_text(int sensor_status)
{
    return QStringLiteral("status %1 (%2)")
        .arg(sensor_status)
        .arg(handshake_error_text(sensor_status, English).trimmed());
}

// What the engine holds, read at once under the link state lock.
struct EngineView {
    int stage = 0;
    int download_status = 0;
    int sensor_status = 0;
    int packet = 0;  // packets acknowledged, i.e. the index of the one being sent
    int packets = 0;
    int tries = 0;
    int speed = 0;               // requested speed, bit/s
    bool speed_changed = false;  // the line runs at a changed speed
};

EngineView view(SensorLink &link)
{
    return link.rev.with_state([](const LinkState &s) {
        const UpdataPro &e = s.Download_Thread;
        return EngineView{e.pack_type,    e.downloadTip_sta, e.error_sta,      e.send_signal_cnt,
                          e.all_pack_num, e.max_timeout,     e.baud_rate_val2, e.baud_change_flag != 0};
    });
}

QString stage_text(const EngineView &v)
{
    switch (v.stage) {
    case kStageHandshake: return QStringLiteral("handshake");
    case kStageSpeed:
        return v.download_status == download_status::restoring_speed ? QStringLiteral("restoring speed")
                                                                     : QStringLiteral("speed change");
    default: return QStringLiteral("download");
    }
}

// "the handshake", "packet 13 of 64", ...: what the engine was waiting for.
QString awaited(int download_status, const EngineView &v)
{
    switch (download_status) {
    case download_status::handshake_failed: return QStringLiteral("the handshake");
    case download_status::speed_change_failed: return QStringLiteral("the speed change to %1 bit/s").arg(v.speed);
    case download_status::restore_failed: return QStringLiteral("the return to the connection speed");
    default: return QStringLiteral("packet %1 of %2").arg(v.packet + 1).arg(v.packets);
    }
}

// A speed request may have reached the sensor although no reply came back.
QString may_listen_at(int speed)
{
    return QStringLiteral("; the sensor may now listen at %1 bit/s (reach it with --baud %1)").arg(speed);
}

}  // namespace

FlashJob::FlashJob(const CliOptions &options) : options_(options) {}

QString FlashJob::unusable_file_reason(const QString &path, int packet_len)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("%1: no such file").arg(path);
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: cannot be read%2")
            .arg(path, info.isDir() ? QStringLiteral(" (a folder)") : QStringLiteral(" (%1)").arg(file.errorString()));
    if (info.size() == 0)
        return QStringLiteral("%1: the file is empty").arg(path);
    return QStringLiteral("%1: too large for %2-byte packets (at most 65535 packets)").arg(path).arg(packet_len);
}

void FlashJob::start(SensorLink &link)
{
    link_ = &link;
    link.select_tab(TabId::Upgrade);
    connect(&link.bridge, &SingalBoxSignals::singal_text, this, [this](int sta, int) { status(sta); });
    connect(&link.bridge, &SingalBoxSignals::progressChanged, this, [this](int) { report(false); });
    // The window's speed box follows the line, and the snapshot follows the box.
    connect(&link.bridge, &SingalBoxSignals::singal_baud, this, [this](const QString &baud) {
        link_->snapshot.update([&baud](SnapshotValues &v) { v.baud = baud.toInt(); });
    });

    DownloadRequest request;
    request.file_path = options_.file;
    request.address_text = QString::number(options_.flash_address);
    request.packet_len = options_.packet_len;
    request.connection_baud = options_.baud;
    request.port_open = link.is_open();
    // The speed-change box is ticked only when a faster line is asked for: the engine
    // would otherwise raise a connection below 9600 to the default speed.
    request.speed_change = options_.speed_slider > 0;
    request.speed_slider = options_.speed_slider;
    request.carry_on = options_.carry_on;

    // The engine continues only an image identical to that of "the previous start in
    // this run". A fresh process has had none, so --continue records this image as that
    // start; the handshake then asks the sensor to resume, and the sensor alone decides
    // whether what it holds belongs to the same image.
    QList<QByteArray> previous_start;
    if (options_.carry_on) {
        DownloadFile cut;
        cut.openfile(options_.file, options_.packet_len, options_.flash_address);
        previous_start = cut.packet_data;
    }

    const ArmResult result = link.rev.with_state([&](LinkState &s) {
        if (options_.carry_on)
            s.dlfile_app.save_filedata = previous_start;
        s.start_program_time = link_now();
        return arm_download(s.Download_Thread, s.dlfile_app, request);
    });
    image_size_ = QFileInfo(options_.file).size();
    switch (result) {
    case ArmResult::armed:
        since_start_.start();
        report(false);
        link.set_sending(true);  // after every field of the job is written
        return;
    case ArmResult::port_closed: return end(ExitCode::port_failed, QStringLiteral("the port is not open"));
    case ArmResult::file_unusable:
        return end(ExitCode::usage, unusable_file_reason(options_.file, options_.packet_len));
    case ArmResult::no_file: return end(ExitCode::usage, QStringLiteral("no FILE given"));
    case ArmResult::bad_address:
    case ArmResult::busy: break;
    }
    end(ExitCode::usage, QStringLiteral("--address must be a whole number from 0 to 255"));
}

void FlashJob::status(int download_status)
{
    if (ended())
        return;
    const EngineView v = view(*link_);
    switch (download_status) {
    case download_status::done:
        report(true);
        return end(ExitCode::ok,
                   QStringLiteral("%1 bytes in %2 s").arg(image_size_).arg(since_start_.elapsed() / 1000.0, 0, 'f', 1));
    case download_status::stopped: return;  // only interrupt() stops
    case download_status::failed:
    case download_status::handshake_failed:
    case download_status::speed_change_failed:
    case download_status::restore_failed:
        // The link has cleared the send flag: the engine has given up.
        if (!link_->is_open())
            return end(ExitCode::port_failed,
                       QStringLiteral("the port could not be re-opened at %1 bit/s").arg(v.speed));
        if (v.sensor_status == 0)
            return end(ExitCode::no_reply, QStringLiteral("no reply to %1 (%2 tries)%3")
                                               .arg(awaited(download_status, v))
                                               .arg(v.tries)
                                               .arg(download_status == download_status::speed_change_failed
                                                        ? may_listen_at(v.speed)
                                                        : QString()));
        return end(ExitCode::sensor_error,
                   QStringLiteral("the sensor reported %1 to %2")
                       .arg(sensor_status_text(v.sensor_status), awaited(download_status, v)));
    case download_status::handshaking:
        // The window retries any refused handshake up to its limit; a refusal that no
        // retry can change ends the job at once, stopped as the stop button would.
        if (v.stage == kStageHandshake && !handshake_may_succeed(v.sensor_status)) {
            link_->rev.with_state([](LinkState &s) { stop_download(s.Download_Thread); });
            link_->set_sending(false);
            return end(
                ExitCode::sensor_error,
                QStringLiteral("the sensor refused the handshake with %1").arg(sensor_status_text(v.sensor_status)));
        }
        break;
    default: break;
    }
    report(false);  // the stage may have changed
}

void FlashJob::report(bool complete)
{
    if (ended())
        return;
    const EngineView v = view(*link_);
    JobProgress p;
    p.total = v.packets;
    p.done = complete ? v.packets : v.packet;
    // As the window's bar, but from the counts read together with the stage, so that a
    // status and the percentage of the same reply make one event.
    p.percent = v.packets > 0 ? int(qint64(p.done) * 100 / v.packets) : 0;
    p.bytes_total = image_size_;
    p.bytes_done = qMin(qint64(p.done) * options_.packet_len, image_size_);
    p.stage = complete ? QString() : stage_text(v);
    if (p.done == last_.done && p.percent == last_.percent && p.stage == last_.stage)
        return;
    last_ = p;
    emit progress(p);
}

void FlashJob::interrupt()
{
    if (ended() || !link_)
        return;
    const EngineView v = view(*link_);
    link_->rev.with_state([](LinkState &s) { stop_download(s.Download_Thread); });
    link_->set_sending(false);
    // The stop button leaves a changed speed in force on both ends; the port closes
    // here, but the sensor keeps listening at the changed speed.
    if (v.speed_changed || v.stage == kStageSpeed)
        return end(ExitCode::interrupted, QStringLiteral("interrupted") + may_listen_at(v.speed));
    end(ExitCode::interrupted, QStringLiteral("interrupted"));
}

VersionJob::VersionJob(const CliOptions &options) : options_(options) {}

void VersionJob::start(SensorLink &link)
{
    link_ = &link;
    link.select_tab(TabId::Upgrade);
    connect(&link.bridge, &SingalBoxSignals::singal_text, this, [this](int, int sta2) { status(sta2); });
    QueryRequest request;
    request.address_text = QString::number(options_.flash_address);
    request.packet_len = options_.packet_len;
    request.connection_baud = options_.baud;
    request.port_open = link.is_open();
    const ArmResult result =
        link.rev.with_state([&](LinkState &s) { return arm_version_query(s.Download_Thread, request); });
    switch (result) {
    case ArmResult::armed: link.set_sending(true); return;
    case ArmResult::port_closed: return end(ExitCode::port_failed, QStringLiteral("the port is not open"));
    default: return end(ExitCode::usage, QStringLiteral("--address must be a whole number from 0 to 255"));
    }
}

void VersionJob::status(int query_status)
{
    if (ended())
        return;
    if (query_status == query_status::received) {
        const QString version = link_->rev.with_state([](const LinkState &s) { return s.Download_Thread.sw_ver; });
        emit output(version);
        emit event({{QStringLiteral("event"), QStringLiteral("version")}, {QStringLiteral("version"), version}});
        end(ExitCode::ok, version);
    } else if (query_status == query_status::failed) {
        const int tries = link_->rev.with_state([](const LinkState &s) { return s.Download_Thread.max_timeout; });
        end(ExitCode::no_reply, QStringLiteral("no reply to the version query (%1 tries)").arg(tries));
    } else if (query_status == query_status::port_closed) {
        end(ExitCode::port_failed, QStringLiteral("the port is not open"));
    }
}

void VersionJob::interrupt()
{
    if (ended() || !link_)
        return;
    link_->rev.with_state([](LinkState &s) { stop_version_query(s.Download_Thread); });
    end(ExitCode::interrupted, QStringLiteral("interrupted"));
}
