#include "upgrade/upgrade_jobs.h"

#include "upgrade/download_file.h"
#include "upgrade/updata_pro.h"
#include "upgrade/upgrade_status.h"

#include <cmath>
#include <iterator>

namespace {

constexpr int kBitsPerByte = 10;  // 8N1
constexpr int kDataOverhead = 15;
constexpr int kDataReply = 16;
constexpr double kMinDownloadTimeout = 0.5;
constexpr int kSlowLine = 9600;
constexpr int kStartLimit = 100;  // handshakes, or version queries, before giving up
// The window's handshakes and queries give up on a silent sensor after 100 of them 0.2 s
// apart; with longer waits as many go as fit in those 20 s, so the give-up time stays.
constexpr double kStartGiveUp = 20.0;
// A handshake, a version query or a speed request with its reply: a file name of up to
// 64 bytes, the version text up to 30.
constexpr int kShortExchange = 128;
constexpr int kLongestPacket = 1024;
// Bytes already on their way when a download starts: a USB adapter hands them over at
// most this late (an FTDI chip's latency timer), and the longest reply takes its line time.
constexpr double kAdapterLatency = 0.016;
constexpr int kLongestReply = 64;
constexpr int kQuietHoldsAtMost = 3;  // quiet times before the handshake goes regardless

// Slider position -> requested speed as table index and bit/s.
struct SliderSpeed {
    int index;
    int baud;
};
constexpr SliderSpeed kSliderSpeeds[] = {{1, 9600}, {6, 57600}, {8, 115200}};

// Reads the tab's speed slider and time-outs into the engine.
void read_controls(UpdataPro &engine, int speed_slider, int packet_len, int connection_baud, double reply_wait)
{
    if (speed_slider >= 0 && speed_slider < int(std::size(kSliderSpeeds))) {
        engine.baud_rate_val = kSliderSpeeds[speed_slider].index;
        engine.baud_rate_val2 = kSliderSpeeds[speed_slider].baud;
    }
    if (reply_wait > 0)
        engine.reply_wait = reply_wait;
    apply_timeouts(engine, upgrade_timeouts(packet_len, connection_baud, engine.reply_wait));
}

int table_speed(int index)
{
    const QStringList &table = UpdataPro::baud_rate_list;
    return index >= 0 && index < table.size() ? table.at(index).toInt() : 0;
}

double line_time(int bytes, int baud) { return baud > 0 ? double(kBitsPerByte) * bytes / baud : 0.0; }

// The quiet line before the first handshake: the bytes already on their way, or, while a
// request of an earlier run may still be answered, as long as that answer may take.
double quiet_before_handshake(const UpdataPro &engine, const DownloadRequest &request, double reply_wait)
{
    const double settle = kAdapterLatency + line_time(kLongestReply, request.connection_baud);
    const double longest = upgrade_timeouts(kLongestPacket, request.connection_baud, reply_wait).download_timeout;
    double until = request.now;
    if (request.earlier_run_may_answer)
        until = request.now + longest;
    else if (engine.awaiting_replies > 0)
        until = qMax(until, engine.last_request_at + longest);
    return qMax(settle, until - request.now);
}

void decide_speed_change(UpdataPro &engine, int connection_baud)
{
    const int requested = table_speed(engine.baud_rate_val);
    if (engine.baud_change_flag != 0) {
        // The line still runs at the speed an unfinished download set; the default
        // recorded then stays the one to restore.
        if (connection_baud != requested)
            engine.download_speed_flag = 1;
        return;
    }
    engine.default_baud_set = qMax(0, UpdataPro::baud_rate_list.indexOf(QString::number(connection_baud)));
    engine.default_baud_set2 = connection_baud;
    if (connection_baud < requested)
        engine.download_speed_flag = 1;
}

}  // namespace

UpgradeTimeouts upgrade_timeouts(int packet_len, int connection_baud, double reply_wait)
{
    UpgradeTimeouts t;
    // Twice the line time of a full data packet, and at least what the packet, the
    // sensor's time and the acknowledgement take.
    const double packet_time = line_time(packet_len + kDataOverhead, connection_baud);
    t.download_timeout = qMax(qMax(kMinDownloadTimeout, 2.0 * packet_time),
                              packet_time + reply_wait + line_time(kDataReply, connection_baud));
    const double exchange = reply_wait + line_time(kShortExchange, connection_baud);
    t.handshake_timeout = qMax(connection_baud < kSlowLine ? 0.5 : 0.2, exchange);
    t.check_ver_timeout = qMax(0.2, exchange);
    t.ajust_baud_timeout = qMax(0.2, exchange);
    return t;
}

int unanswered_start_limit(double cycle)
{
    if (cycle <= 0)
        return kStartLimit;
    return qBound(1, int(std::ceil(kStartGiveUp / cycle - 1e-9)), kStartLimit);
}

void apply_timeouts(UpdataPro &engine, const UpgradeTimeouts &timeouts)
{
    engine.download_timeout = timeouts.download_timeout;
    engine.handshake_timeout = timeouts.handshake_timeout;
    engine.check_ver_timeout = timeouts.check_ver_timeout;
    engine.ajust_baud_timeout = timeouts.ajust_baud_timeout;
}

std::optional<int> parse_download_address(const QString &text)
{
    // Digits only, leading zeros allowed ("0255" is 255); the value stops growing past
    // the limit, so a long row of digits cannot overflow.
    if (text.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = qMin(value * 10 + (c.unicode() - '0'), 256);
    }
    if (value > 255)
        return std::nullopt;
    return value;
}

ArmResult arm_download(UpdataPro &engine, DownloadFile &loader, const DownloadRequest &request)
{
    const auto address = parse_download_address(request.address_text);
    if (!address)
        return ArmResult::bad_address;
    read_controls(engine, request.speed_slider, request.packet_len, request.connection_baud, request.reply_wait);
    engine.slave_adr = *address;
    engine.onepackage_len = request.packet_len;
    engine.error_sta = 0;
    // Only a completed download clears a speed change asked for here, so a request left
    // by a failed or stopped attempt holds for the next start.
    if (request.speed_change)
        decide_speed_change(engine, request.connection_baud);

    if (request.file_path.isEmpty()) {
        engine.downloadTip_sta = download_status::no_file;
        return ArmResult::no_file;
    }
    if (!request.port_open) {
        engine.downloadTip_sta = download_status::port_closed;
        return ArmResult::port_closed;
    }
    const int count = request.image.problem == ImageProblem::none
        ? loader.cut(request.image.bytes, request.file_path, request.packet_len, *address)
        : 0;
    if (count == 0) {
        loader.packet_data.clear();
        engine.downloadTip_sta = download_status::file_failed;
        return ArmResult::file_unusable;
    }
    // The download takes the link from a query that was still asking.
    if (engine.check_ver_sta == query_status::querying)
        engine.check_ver_sta = query_status::stopped;
    engine.quiet_before_handshake = quiet_before_handshake(engine, request, engine.reply_wait);
    engine.quiet_from = -1;
    engine.awaiting_replies = 0;
    engine.unanswered_cnt = 0;
    engine.all_pack_num = count;
    engine.begin_stage(upgrade_stage::handshake);
    engine.max_timeout = kStartLimit;
    engine.answer_limit = unanswered_start_limit(engine.handshake_timeout);
    engine.send_signal_cnt = 0;
    // The prepared packets hold address and packet length, so "unchanged" means same
    // contents, address and length as the previous start in this run.
    const bool unchanged = loader.packet_data == loader.save_filedata;
    if (!unchanged)
        loader.save_filedata = loader.packet_data;
    engine.carry_on_flag = request.carry_on && unchanged ? 1 : 0;
    engine.updat_success_flag = 0;
    engine.downloadTip_sta = download_status::handshaking;
    engine.downlod_timeout_cnt = 0;
    engine.resume_repeat_cnt = 0;
    engine.resume_named = 0;
    return ArmResult::armed;
}

void stop_download(UpdataPro &engine) { engine.downloadTip_sta = download_status::stopped; }

ArmResult arm_version_query(UpdataPro &engine, const QueryRequest &request)
{
    if (request.download_running)
        return ArmResult::busy;
    if (!request.port_open) {
        engine.check_ver_sta = query_status::port_closed;
        return ArmResult::port_closed;
    }
    const auto address = parse_download_address(request.address_text);
    if (!address)
        return ArmResult::bad_address;
    read_controls(engine, request.speed_slider, request.packet_len, request.connection_baud, request.reply_wait);
    engine.slave_adr = *address;
    engine.begin_stage(upgrade_stage::version_query);
    engine.query_limit = request.tries > 0 ? request.tries : unanswered_start_limit(engine.check_ver_timeout);
    engine.max_timeout = engine.query_limit;
    engine.answer_limit = engine.query_limit;
    engine.query_strays = 0;
    engine.awaiting_replies = 0;
    engine.unanswered_cnt = 0;
    engine.check_ver_sta = query_status::querying;
    engine.downlod_timeout_cnt = 0;
    return ArmResult::armed;
}

void stop_version_query(UpdataPro &engine) { engine.check_ver_sta = query_status::stopped; }

bool port_closed_on_upgrade_tab(UpdataPro &engine)
{
    bool stopped = false;
    if (engine.downloadTip_sta == download_status::downloading) {
        engine.downloadTip_sta = download_status::stopped;
        stopped = true;
    }
    if (engine.check_ver_sta == query_status::querying) {
        engine.check_ver_sta = query_status::stopped;
        stopped = true;
    }
    return stopped;
}

namespace {

LinkStep step(LinkStep::Kind kind, const QString &baud = {}, int value = 0, int value2 = 0)
{
    return LinkStep{kind, baud, value, value2};
}

LinkStep statuses(const UpdataPro &engine)
{
    return step(LinkStep::post_statuses, {}, engine.downloadTip_sta, engine.check_ver_sta);
}

}  // namespace

QList<LinkStep> after_reply(UpdataPro &engine, const DataProcessResult &result)
{
    QList<LinkStep> steps;
    if (result.restart_wait)
        steps << step(LinkStep::restart_wait);
    // A reply that answers no request changes nothing, not even the statuses shown.
    if (result.use == ReplyUse::none || result.use == ReplyUse::dropped)
        return steps;
    if (result.use == ReplyUse::answered)
        steps << step(LinkStep::reset_write_time);
    if (result.baud_rate.toInt() > 0)
        steps << step(LinkStep::reopen_port, result.baud_rate) << step(LinkStep::post_baud, result.baud_rate);
    steps << statuses(engine);
    if (engine.pack_type == upgrade_stage::data) {
        if (engine.downloadTip_sta == download_status::failed) {
            // The sensor kept naming the same packet.
            steps << step(LinkStep::clear_send_flag) << step(LinkStep::post_finish_time);
        } else if (engine.updat_success_flag == 1) {
            steps << step(LinkStep::clear_send_flag) << step(LinkStep::post_finish_time)
                  << step(LinkStep::post_progress, {}, 100);
            engine.download_speed_flag = 0;
            if (engine.baud_change_flag != 0) {
                const QString baud = QString::number(engine.default_baud_set2);
                steps << step(LinkStep::reopen_port, baud) << step(LinkStep::post_baud, baud);
                engine.baud_change_flag = 0;
            }
        } else if (engine.all_pack_num > 0) {
            // Whole percent, in integers so that 29 of 100 reads 29.
            steps << step(LinkStep::post_progress, {}, engine.send_signal_cnt * 100 / engine.all_pack_num);
        }
    } else if (engine.pack_type == upgrade_stage::version_query) {
        steps << step(LinkStep::clear_send_flag);
    }
    return steps;
}

QList<LinkStep> after_transmission(const UpdataPro &engine, int expired)
{
    QList<LinkStep> steps;
    if (expired == 0)
        return steps;
    steps << step(LinkStep::clear_send_flag) << statuses(engine);
    if (engine.pack_type == upgrade_stage::data)
        steps << step(LinkStep::post_finish_time);
    return steps;
}

QuietStep quiet_before_request(UpdataPro &engine, double now)
{
    QuietStep quiet;
    if (engine.pack_type != upgrade_stage::handshake || engine.stage_requests > 0 || engine.quiet_before_handshake <= 0)
        return quiet;
    if (engine.quiet_from < 0) {
        engine.quiet_from = now;
        quiet.clear_input = true;
    }
    const double quiet_since = qMax(engine.quiet_from, engine.last_reply_at);
    const double longest = engine.quiet_from + kQuietHoldsAtMost * engine.quiet_before_handshake;
    quiet.due = qMin(quiet_since + engine.quiet_before_handshake, longest);
    quiet.send = now >= quiet.due;
    return quiet;
}

double upgrade_command_cycle(const UpdataPro &engine, double in_force)
{
    switch (engine.pack_type) {
    case upgrade_stage::data: return engine.download_timeout;
    case upgrade_stage::handshake: return engine.handshake_timeout;
    case upgrade_stage::speed_change: return engine.ajust_baud_timeout;
    case upgrade_stage::version_query: return engine.check_ver_timeout;
    default: return in_force;
    }
}

double upgrade_silence_gap(const UpdataPro &engine)
{
    return engine.pack_type == upgrade_stage::version_query ? 0.1 : 0.01;
}
