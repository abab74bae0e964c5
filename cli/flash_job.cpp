#include "cli/flash_job.h"

#include "cli/flash_record.h"
#include "cli/sensor_link.h"
#include "cli/subcommand.h"
#include "cli/version_job.h"
#include "link/link_clock.h"
#include "ui/language_page.h"
#include "upgrade/upgrade_jobs.h"
#include "upgrade/upgrade_texts.h"

#include <QFileInfo>

// How the ends of the upgrade engine become outcomes:
//
//   ok            download status 2 (the sensor acknowledged the last packet), and with
//                 --verify-version the version it reports afterwards is the one given
//   usage         FILE does not exist, is a folder, a FIFO or a device, cannot be read, is
//                 empty or larger than any image (kMaxImageBytes); --continue for anything
//                 but the recorded interrupted flash: found before any port opens, nothing
//                 was sent
//   port_failed   the port is not open when the job is armed, or it closed during the
//                 run because it could not be re-opened at a changed speed
//   no_reply      the engine gave up without a single sensor status: handshake (6), data
//                 (3), speed change (14, 15) timed out unanswered
//   sensor_error  the sensor answered with a status that is not acceptance: at once for
//                 a handshake reply other than 0 (accepted), 1 (not in upgrade mode yet,
//                 which the engine retries) and 5; a data reply with an error status is
//                 sent again as the window does, so it fails only when the engine's limit
//                 ends the download (status 3 with the sensor's status left in error_sta);
//                 or the version after the flash differs from --verify-version
//   interrupted   Ctrl-C, stopped as the stop button does; the runner reports a lost
//                 port the same way
namespace {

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
    int tries = 0;               // requests of the stage that ran out
    int speed = 0;               // requested speed, bit/s
    bool speed_changed = false;  // the line runs at a changed speed
};

EngineView view(SensorLink &link)
{
    return link.with_state([](const LinkState &s) {
        const UpdataPro &e = s.Download_Thread;
        return EngineView{e.pack_type,    e.downloadTip_sta,     e.error_sta,      e.send_signal_cnt,
                          e.all_pack_num, e.downlod_timeout_cnt, e.baud_rate_val2, e.baud_change_flag != 0};
    });
}

QString stage_text(const EngineView &v)
{
    switch (v.stage) {
    case upgrade_stage::handshake: return QStringLiteral("handshake");
    case upgrade_stage::speed_change:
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

// The image, read once, and the recorded interrupted flashes, checked for every port.
std::optional<QString> check_image(FlashOptions &o, const QStringList &ports)
{
    const FirmwareImage image = read_firmware_image(o.file);
    if (image.problem != ImageProblem::none)
        return FlashJob::unusable_file_reason(o.file, image);
    o.image = image.bytes;
    o.sha256 = image_sha256(o.image);
    o.size = o.image.size();
    if (!o.carry_on)
        return std::nullopt;
    const FlashRecord wanted{QString(), QString(), o.sha256, o.size, o.file, o.packet_len, o.address};
    for (const QString &port : ports) {
        QString why;
        const auto recorded = load_flash_record(port, &why);
        if (!recorded && !why.isEmpty())
            return QStringLiteral("--continue refused on %1: %2").arg(port, why);
        if (!recorded)
            return QStringLiteral("--continue: no interrupted flash is recorded for %1; flash it without --continue")
                .arg(port);
        if (const auto differs = recorded->differs_from(wanted))
            return QStringLiteral("--continue refused on %1: %2").arg(port, *differs);
    }
    return std::nullopt;
}

CommandPlan read_flash(const OptionReader &reader, const CommonOptions &common)
{
    FlashOptions o;
    if (auto e = read_upgrade_address(reader, o.address))
        return CommandPlan::refuse(*e);
    const QStringList pos = reader.positional();
    if (pos.size() != 1)
        return CommandPlan::refuse(QStringLiteral("flash needs one FILE"));
    o.file = pos.first();
    if (reader.is_set("packet")) {
        const QString len = reader.value("packet");
        if (!QStringList{QStringLiteral("1024"), QStringLiteral("512"), QStringLiteral("256"), QStringLiteral("128")}
                 .contains(len))
            return CommandPlan::refuse(QStringLiteral("--packet must be 1024, 512, 256 or 128, not \"%1\"").arg(len));
        o.packet_len = len.toInt();
    }
    const QStringList speeds{QStringLiteral("default"), QStringLiteral("middle"), QStringLiteral("high")};
    const QString speed = reader.value("speed");
    if (reader.is_set("speed") && !speeds.contains(speed))
        return CommandPlan::refuse(QStringLiteral("--speed must be default, middle or high, not \"%1\"").arg(speed));
    o.speed_slider = qMax(0, speeds.indexOf(speed));
    o.carry_on = reader.is_set("continue");
    if (auto e = reader.whole("tries", 1, 100000, o.tries))
        return CommandPlan::refuse(*e);
    if (auto e = reader.whole("reply-wait-ms", 1, 600000, o.reply_wait_ms))
        return CommandPlan::refuse(*e);
    if (reader.is_set("verify-version"))
        o.verify_version = reader.value("verify-version");
    o.dry_run = reader.is_set("dry-run");
    if (o.dry_run && o.verify_version)
        return CommandPlan::refuse(QStringLiteral("--dry-run sends nothing, so there is no version to verify"));
    if (const auto why = check_image(o, common.ports))
        return CommandPlan::refuse(*why);
    CommandPlan plan;
    plan.make_job = [o] { return std::make_unique<FlashJob>(o); };
    return plan;
}

// A speed request may have reached the sensor although no reply came back.
QString may_listen_at(int speed)
{
    return QStringLiteral("; the sensor may now listen at %1 bit/s (reach it with --baud %1)").arg(speed);
}

}  // namespace

const Subcommand &flash_command()
{
    static const Subcommand row{
        "flash",
        "FILE",
        "Program a firmware image through the sensor's bootloader.",
        true,
        false,
        {
            {"address", "ADDR", "Sensor address 0..255 (default 255, as the upgrade tab)."},
            {"packet", "LEN", "Payload bytes per packet: 1024, 512, 256 or 128 (default 1024)."},
            {"speed", "SPEED",
             "Raise the line for the transfer to middle (57600) or high (115200) bit/s, when faster than --baud; "
             "default: stay at --baud. The line returns to --baud once the image is in."},
            {"continue", nullptr,
             "Resume the interrupted flash of this image (same file contents, --packet and --address, same port) "
             "where the sensor left off; anything else is refused."},
            {"tries", "N",
             "Handshakes before giving up (default: as the upgrade tab, 100 refused ones, or as many unanswered as "
             "fit in 20 s)."},
            {"reply-wait-ms", "MS",
             "How long the bootloader may take to answer a request before it is sent again (default 3000: one that "
             "erases its flash first takes seconds)."},
            {"verify-version", "TEXT", "After the image is in, query the version and fail (exit 5) unless it is TEXT."},
            {"dry-run", nullptr, "Check the image and open the port; send nothing."},
        },
        {{"FILE", "Firmware image (.bin)."}},
        &read_flash,
    };
    return row;
}

FlashJob::FlashJob(const FlashOptions &options) : options_(options) {}

QString FlashJob::unusable_file_reason(const QString &path, const FirmwareImage &image)
{
    switch (image.problem) {
    case ImageProblem::missing: return QStringLiteral("%1: no such file").arg(path);
    case ImageProblem::folder: return QStringLiteral("%1: cannot be read (a folder)").arg(path);
    case ImageProblem::not_a_file:
        return QStringLiteral("%1: not a regular file (a FIFO or a device); give the image file itself").arg(path);
    case ImageProblem::too_large:
        return QStringLiteral("%1: too large: an image has at most %2 bytes (65535 packets of 128 bytes)")
            .arg(path)
            .arg(kMaxImageBytes);
    case ImageProblem::unreadable:
        return QStringLiteral("%1: cannot be read%2")
            .arg(path, image.detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(image.detail));
    case ImageProblem::changed: return QStringLiteral("%1: changed while it was read").arg(path);
    case ImageProblem::empty: return QStringLiteral("%1: the file is empty").arg(path);
    case ImageProblem::none: break;
    }
    return QStringLiteral("%1: the image cannot be cut into packets").arg(path);
}

void FlashJob::print_image()
{
    emit output(QStringLiteral("sha256,%1").arg(options_.sha256));
    emit output(QStringLiteral("bytes,%1").arg(options_.size));
    emit event({{QStringLiteral("event"), QStringLiteral("image")},
                {QStringLiteral("sha256"), options_.sha256},
                {QStringLiteral("bytes"), double(options_.size)}});
}

void FlashJob::start(SensorLink &link)
{
    link_ = &link;
    if (options_.dry_run) {
        print_image();
        return end(Outcome::ok, QStringLiteral("dry run: the image fits and the port opened; nothing was sent"));
    }
    link.select_tab(TabId::Upgrade);
    connect(&link.bridge, &SingalBoxSignals::singal_text, this, [this](int sta, int) { status(sta); });
    connect(&link.bridge, &SingalBoxSignals::progressChanged, this, [this](int) { report(false); });
    // The window's speed box follows the line, and the snapshot follows the box.
    connect(&link.bridge, &SingalBoxSignals::singal_baud, this, [this](const QString &baud) {
        link_->snapshot.update([&baud](SnapshotValues &v) { v.baud = baud.toInt(); });
    });

    DownloadRequest request;
    request.file_path = options_.file;
    request.image = firmware_image_of(options_.image);
    request.address_text = QString::number(options_.address);
    request.packet_len = options_.packet_len;
    request.connection_baud = link.baud();
    request.port_open = link.is_open();
    // The speed-change box is ticked only when a faster line is asked for: the engine
    // would otherwise raise a connection below 9600 to the default speed.
    request.speed_change = options_.speed_slider > 0;
    request.speed_slider = options_.speed_slider;
    request.carry_on = options_.carry_on;
    request.reply_wait = options_.reply_wait_ms / 1000.0;
    request.now = link_now();
    // A flash recorded as interrupted on this port may have left a request in the sensor
    // whose reply is still to come: the line stays quiet for as long as that may take.
    request.earlier_run_may_answer = flash_record_present(link.port());

    // The engine continues only an image identical to that of "the previous start in
    // this run". A fresh process has had none; --continue was accepted only for the
    // image recorded as interrupted on this port, so that image is that start.
    QList<QByteArray> previous_start;
    if (options_.carry_on) {
        DownloadFile cut;
        cut.cut(options_.image, options_.file, options_.packet_len, options_.address);
        previous_start = cut.packet_data;
    }

    const ArmResult result = link.with_state([&](LinkState &s) {
        if (options_.carry_on)
            s.dlfile_app.save_filedata = previous_start;
        s.start_program_time = link_now();
        const ArmResult armed = arm_download(s.Download_Thread, s.dlfile_app, request);
        if (armed == ArmResult::armed && options_.tries > 0) {
            s.Download_Thread.max_timeout = options_.tries;
            s.Download_Thread.answer_limit = options_.tries;
        }
        return armed;
    });
    switch (result) {
    case ArmResult::armed: {
        record_flash();
        since_start_.start();
        report(false);
        link.set_sending(true);  // after every field of the job is written
        return;
    }
    case ArmResult::port_closed: return end(Outcome::port_failed, QStringLiteral("the port is not open"));
    case ArmResult::file_unusable: return end(Outcome::usage, unusable_file_reason(options_.file, request.image));
    case ArmResult::no_file: return end(Outcome::usage, QStringLiteral("no FILE given"));
    case ArmResult::bad_address:
    case ArmResult::busy: break;
    }
    end(Outcome::usage, QStringLiteral("--address must be a whole number from 0 to 255"));
}

// Written before the first request goes out. When it cannot be written, a record already
// there stays if it says the same, and goes if it names another flash: the sensor no
// longer holds what that one says, and --continue must not resume it.
void FlashJob::record_flash()
{
    const FlashRecord record{link_->port(), link_->device(),     options_.sha256, options_.size,
                             options_.file, options_.packet_len, options_.address};
    QString why;
    if (save_flash_record(record, &why))
        return;
    QString ignored;
    const auto old = load_flash_record(link_->port(), &ignored);
    if (old && old->same_flash(record)) {
        emit warning(QStringLiteral("%1; the record of this flash made before is kept").arg(why));
        return;
    }
    if (old || flash_record_present(link_->port()))
        remove_flash_record(link_->port());
    emit warning(QStringLiteral("%1; an interrupted flash cannot be continued").arg(why));
}

void FlashJob::status(int download_status)
{
    if (ended() || verify_)
        return;
    const EngineView v = view(*link_);
    switch (download_status) {
    case download_status::done: return flashed();
    case download_status::stopped: return;  // only interrupt() stops
    case download_status::failed:
    case download_status::handshake_failed:
    case download_status::speed_change_failed:
    case download_status::restore_failed:
        // The link has cleared the send flag: the engine has given up.
        if (!link_->is_open())
            return end(Outcome::port_failed,
                       QStringLiteral("the port could not be re-opened at %1 bit/s").arg(v.speed));
        if (v.sensor_status == 0)
            return end(
                Outcome::no_reply,
                QStringLiteral("no reply to %1 (%2 tries)%3")
                    .arg(awaited(download_status, v))
                    .arg(v.tries)
                    .arg(download_status == download_status::speed_change_failed ? may_listen_at(v.speed) : QString()));
        return end(Outcome::sensor_error,
                   QStringLiteral("the sensor reported %1 to %2")
                       .arg(sensor_status_text(v.sensor_status), awaited(download_status, v)));
    case download_status::handshaking:
        // The window retries any refused handshake up to its limit; a refusal that no
        // retry can change ends the job at once, stopped as the stop button would.
        if (v.stage == upgrade_stage::handshake && !handshake_may_succeed(v.sensor_status)) {
            link_->with_state([](LinkState &s) { stop_download(s.Download_Thread); });
            link_->set_sending(false);
            return end(
                Outcome::sensor_error,
                QStringLiteral("the sensor refused the handshake with %1").arg(sensor_status_text(v.sensor_status)));
        }
        break;
    default: break;
    }
    report(false);  // the stage may have changed
}

void FlashJob::flashed()
{
    report(true);
    remove_flash_record(link_->port());
    print_image();
    QString summary =
        QStringLiteral("%1 bytes in %2 s").arg(options_.size).arg(since_start_.elapsed() / 1000.0, 0, 'f', 1);
    // Late or duplicate replies were heard and passed over: a slow sensor or a busy line.
    const int dropped = link_->with_state([](const LinkState &s) { return s.Download_Thread.dropped_replies; });
    if (dropped > 0)
        summary += QStringLiteral(" (%1 replies answered no request and were dropped)").arg(dropped);
    if (!options_.verify_version)
        return end(Outcome::ok, summary);
    verify_ = new VersionQuery(*link_, options_.address, 0, link_->baud(), options_.reply_wait_ms, this);
    connect(verify_, &VersionQuery::answered, this, [this, summary](const QString &version) {
        emit output(QStringLiteral("version,%1").arg(version));
        emit event({{QStringLiteral("event"), QStringLiteral("version")}, {QStringLiteral("version"), version}});
        if (version != *options_.verify_version)
            return end(Outcome::sensor_error,
                       QStringLiteral("the image is in, but the sensor reports version \"%1\", "
                                      "not \"%2\"")
                           .arg(version, *options_.verify_version));
        end(Outcome::ok, summary + QStringLiteral(", version ") + version);
    });
    connect(verify_, &VersionQuery::failed, this, [this](Outcome outcome, const QString &message) {
        end(outcome, QStringLiteral("the image is in, but the version check failed: ") + message);
    });
    verify_->start();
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
    p.bytes_total = options_.size;
    p.bytes_done = qMin(qint64(p.done) * options_.packet_len, options_.size);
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
    if (verify_) {
        verify_->stop();
        return end(Outcome::interrupted, QStringLiteral("interrupted after the image was in, before its version"));
    }
    const EngineView v = view(*link_);
    link_->with_state([](LinkState &s) { stop_download(s.Download_Thread); });
    link_->set_sending(false);
    // The stop button leaves a changed speed in force on both ends; the port closes
    // here, but the sensor keeps listening at the changed speed.
    if (v.speed_changed || v.stage == upgrade_stage::speed_change)
        return end(Outcome::interrupted, QStringLiteral("interrupted") + may_listen_at(v.speed));
    end(Outcome::interrupted, QStringLiteral("interrupted"));
}
