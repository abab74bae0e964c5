#include "upgrade/updata_pro.h"

#include "upgrade/upgrade_status.h"

#include "protocols/checksum.h"
#include "protocols/escaped_text.h"
#include "protocols/framed_packet.h"
#include "terminal/trace.h"

const QStringList UpdataPro::baud_rate_list = {
    QStringLiteral("9600"),   QStringLiteral("9600"),  QStringLiteral("14400"), QStringLiteral("19200"),
    QStringLiteral("38400"),  QStringLiteral("56000"), QStringLiteral("57600"), QStringLiteral("76800"),
    QStringLiteral("115200"), QStringLiteral("128000")};

namespace {

// Reply fields, offsets from the packet start.
constexpr int kHandshakeStatus = 11;
constexpr int kDataPacketNumber = 9;
constexpr int kDataStatus = 13;
constexpr int kBaudIndex = 8;
constexpr int kBaudValue = 7;
constexpr int kVersionStart = 23;
constexpr int kVersionEndFromBack = 11;

constexpr uint16_t kFixedWord = 0x0001;  // the word after the command in handshake and data requests

constexpr int kSensorAccepted = 0;
constexpr int kSensorWantsPacket = 5;

constexpr double kValueFormWait = 0.4;  // the least wait after a speed request in value form

bool is_bootloader_reply(uint8_t code)
{
    for (const uint8_t request : {packet_cmd::download_handshake, packet_cmd::firmware_data,
                                  packet_cmd::firmware_version, packet_cmd::baud_by_index, packet_cmd::baud_by_value})
        if (code == packet_reply_code(request))
            return true;
    return false;
}

uint8_t reply_code(const QByteArray &packet) { return byte_at(packet, kPacketCommandOffset); }

// A field counts only when it lies before the CRC; a shorter packet is no reply of its kind.
bool holds(const QByteArray &packet, int offset, int width) { return offset + width <= packet.size() - 2; }

bool fits_its_handler(const QByteArray &packet)
{
    switch (reply_code(packet)) {
    case packet_reply_code(packet_cmd::download_handshake): return holds(packet, kHandshakeStatus, 1);
    case packet_reply_code(packet_cmd::firmware_data): return holds(packet, kDataStatus, 1);
    case packet_reply_code(packet_cmd::baud_by_index): return holds(packet, kBaudIndex, 1);
    case packet_reply_code(packet_cmd::baud_by_value): return holds(packet, kBaudValue, 2);
    default: return true;
    }
}

QByteArray speed_payload(uint8_t first, uint8_t second)
{
    QByteArray payload;
    payload.append(char(first));
    payload.append(char(second));
    return payload;
}

}  // namespace

QByteArray UpdataPro::callback(const QList<QByteArray> &packets, const QString &file_path, int carry_on_flag)
{
    QByteArray request;
    switch (pack_type) {
    case upgrade_stage::version_query: request = check_sw_verson(slave_adr); break;
    case upgrade_stage::handshake:
        request = send_download_handshake(file_path, slave_adr, onepackage_len, all_pack_num, carry_on_flag);
        break;
    case upgrade_stage::data:
        if (updat_success_flag != 0)
            return {};
        downloadTip_sta = download_status::downloading;
        trace(QString::fromUtf8(u8"发送第%1包").arg(send_signal_cnt + 1));
        request = send_pack(packets, all_pack_num, send_signal_cnt);
        if (!request.isEmpty())
            sent_packet = send_signal_cnt + 1;
        break;
    case upgrade_stage::speed_change: {
        const bool restore = restoring_default_speed();
        downloadTip_sta = restore ? download_status::restoring_speed : download_status::changing_speed;
        const int index = restore ? default_baud_set : baud_rate_val;
        const int value = restore ? default_baud_set2 : baud_rate_val2;
        if (baud_mode == 0) {
            baud_mode = 1;
            request = send_set_baud_rate(index, slave_adr);
        } else {
            // The sensor may take longer to answer the value form; the wait stays longer
            // until the next job is armed.
            baud_mode = 0;
            ajust_baud_timeout = qMax(ajust_baud_timeout, kValueFormWait);
            request = send_set_baud_rate2(value / 100, slave_adr);
        }
        break;
    }
    default: return {};
    }
    if (!request.isEmpty()) {
        ++stage_requests;
        ++awaiting_replies;
    }
    return request;
}

int UpdataPro::time_out_process()
{
    ++downlod_timeout_cnt;
    ++unanswered_cnt;
    const bool asks_to_start = pack_type == upgrade_stage::version_query || pack_type == upgrade_stage::handshake;
    const bool unheard = asks_to_start && answer_limit > 0 && unanswered_cnt >= answer_limit;
    if (downlod_timeout_cnt < max_timeout && !unheard)
        return 0;
    switch (pack_type) {
    case upgrade_stage::version_query: check_ver_sta = query_status::failed; break;
    case upgrade_stage::handshake: downloadTip_sta = download_status::handshake_failed; break;
    case upgrade_stage::data: downloadTip_sta = download_status::failed; break;
    case upgrade_stage::speed_change:
        downloadTip_sta =
            restoring_default_speed() ? download_status::restore_failed : download_status::speed_change_failed;
        break;
    default: break;
    }
    return 1;
}

void UpdataPro::begin_stage(int stage)
{
    pack_type = stage;
    stage_requests = 0;
    sent_packet = 0;
}

DataProcessResult UpdataPro::data_process(const QByteArray &frame, int length)
{
    const auto found = find_packet(frame.left(length));
    if (!found || !fits_its_handler(found->packet))
        return {};
    const QByteArray &packet = found->packet;
    DataProcessResult result;
    result.sta = 1;
    // The sensor answers in order: a bootloader reply is that of the oldest request
    // still waiting, and when more wait, the one just sent is not answered yet.
    const bool bootloader_reply = is_bootloader_reply(reply_code(packet));
    const bool older_first = bootloader_reply && awaiting_replies > 1;
    if (bootloader_reply && awaiting_replies > 0)
        --awaiting_replies;

    Take take = Take::drop;
    switch (reply_code(packet)) {
    case packet_reply_code(packet_cmd::firmware_data): take = send_data_package(packet, all_pack_num); break;
    case packet_reply_code(packet_cmd::download_handshake): take = whandshake_pack(packet); break;
    case packet_reply_code(packet_cmd::firmware_version): take = check_swverson_pack(packet, packet.size()); break;
    case packet_reply_code(packet_cmd::baud_by_index):
    case packet_reply_code(packet_cmd::baud_by_value): take = set_baud_rate_pack(packet, &result.baud_rate); break;
    default: break;
    }
    switch (take) {
    case Take::drop:
        result.use = ReplyUse::dropped;
        count_dropped(packet);
        break;
    case Take::moved: result.use = ReplyUse::answered; break;
    // The request just sent is asked for again: at once when this reply answers it, else
    // its own answer is still to come.
    case Take::again: result.use = older_first ? ReplyUse::waiting : ReplyUse::answered; break;
    }
    if (take != Take::drop)
        unanswered_cnt = 0;
    result.restart_wait = older_first && result.use != ReplyUse::answered;
    return result;
}

void UpdataPro::count_dropped(const QByteArray &packet)
{
    ++dropped_replies;
    if (pack_type == upgrade_stage::version_query && check_ver_sta == query_status::querying)
        ++query_strays;
    if (tracing())
        trace(QStringLiteral("dropped reply 0x%1 (stage %2, packet %3 sent)")
                  .arg(int(reply_code(packet)), 2, 16, QLatin1Char('0'))
                  .arg(pack_type)
                  .arg(sent_packet));
}

QByteArray UpdataPro::check_sw_verson(int slave_adr) const
{
    return build_packet(uint8_t(slave_adr), packet_cmd::firmware_version);
}

QByteArray UpdataPro::send_download_handshake(const QString &file_path, int slave_adr, int onepackage_len,
                                              int all_pack_num, int carry_on_flag) const
{
    const QString name = file_path.mid(file_path.lastIndexOf(QLatin1Char('/')) + 1);
    QByteArray payload;
    append_be16(payload, kFixedWord);
    payload.append(name.toUtf8());
    append_be16(payload, uint16_t(onepackage_len));
    append_be16(payload, uint16_t(all_pack_num));
    payload.append(char(carry_on_flag));
    return build_packet(uint8_t(slave_adr), packet_cmd::download_handshake, payload);
}

QByteArray UpdataPro::send_pack(const QList<QByteArray> &packets, int all_pack_num, int index) const
{
    if (index < 0 || index >= all_pack_num || index >= packets.size())
        return {};
    QByteArray packet = packets.at(index);
    append_crc16(packet);
    return packet;
}

QByteArray UpdataPro::send_set_baud_rate(int baud_index, int slave_adr) const
{
    return build_packet(uint8_t(slave_adr), packet_cmd::baud_by_index, speed_payload(0, uint8_t(baud_index)));
}

QByteArray UpdataPro::send_set_baud_rate2(int baud_hundreds, int slave_adr) const
{
    const auto value = uint16_t(baud_hundreds);
    return build_packet(uint8_t(slave_adr), packet_cmd::baud_by_value, speed_payload(value >> 8, value & 0xFF));
}

UpdataPro::Take UpdataPro::send_data_package(const QByteArray &packet, int all_pack_num)
{
    if (reply_code(packet) != packet_reply_code(packet_cmd::firmware_data) || !holds(packet, kDataStatus, 1))
        return Take::drop;
    // Only a data packet of this stage can be answered.
    if (pack_type != upgrade_stage::data || sent_packet == 0)
        return Take::drop;
    const int status = byte_at(packet, kDataStatus);
    const int number = be16_at(packet, kDataPacketNumber);
    const int current = send_signal_cnt + 1;
    const bool names_the_one_sent = number == sent_packet && sent_packet == current;
    if (status == kSensorAccepted) {
        // An acknowledgement names its packet: one naming another packet is a duplicate's
        // or an earlier run's, and moves nothing. Packets go 1 ... N, each acknowledged.
        if (!names_the_one_sent)
            return Take::drop;
        error_sta = status;
        downlod_timeout_cnt = 0;
        resume_repeat_cnt = 0;
        resume_named = 0;
        if (current < all_pack_num) {
            ++send_signal_cnt;
            updat_success_flag = 0;
        } else {
            updat_success_flag = 1;
            downloadTip_sta = download_status::done;
        }
        return Take::moved;
    }
    if (status == kSensorWantsPacket) {
        // A number outside the image cannot be sent. The packet after the one sent says
        // the sensor took that one (its acknowledgement was lost). Further ahead skips
        // packets this download never sent: only a continued download may do that, for
        // what the sensor holds from the interrupted one.
        if (number < 1 || number > all_pack_num || (number > sent_packet + 1 && carry_on_flag == 0))
            return Take::drop;
        error_sta = status;
        // The same packet named again and again resets the count for ever: a sensor
        // that keeps naming it is given up after kResumeRepeatLimit such answers.
        resume_repeat_cnt = number == resume_named ? resume_repeat_cnt + 1 : 1;
        resume_named = number;
        if (resume_repeat_cnt >= kResumeRepeatLimit) {
            downloadTip_sta = download_status::failed;
            return Take::moved;
        }
        downlod_timeout_cnt = 0;
        send_signal_cnt = number - 1;
        return number == sent_packet ? Take::again : Take::moved;
    }
    // An error status for the packet just sent: it goes out again, and the count goes on.
    if (!names_the_one_sent)
        return Take::drop;
    error_sta = status;
    resume_repeat_cnt = 0;
    resume_named = 0;
    return Take::again;
}

UpdataPro::Take UpdataPro::whandshake_pack(const QByteArray &packet)
{
    if (reply_code(packet) != packet_reply_code(packet_cmd::download_handshake) || !holds(packet, kHandshakeStatus, 1))
        return Take::drop;
    // Before the first handshake of this download went out, a reply is an earlier run's.
    if (pack_type != upgrade_stage::handshake || stage_requests == 0)
        return Take::drop;
    error_sta = byte_at(packet, kHandshakeStatus);
    if (error_sta != kSensorAccepted)
        return Take::again;
    if (download_speed_flag != 0) {
        begin_stage(upgrade_stage::speed_change);
        baud_mode = 0;
    } else {
        begin_stage(upgrade_stage::data);
    }
    max_timeout = 10;
    downlod_timeout_cnt = 0;
    return Take::moved;
}

UpdataPro::Take UpdataPro::check_swverson_pack(const QByteArray &packet, int length)
{
    if (reply_code(packet) != packet_reply_code(packet_cmd::firmware_version))
        return Take::drop;
    if (pack_type != upgrade_stage::version_query || stage_requests == 0 || check_ver_sta != query_status::querying)
        return Take::drop;
    const int end = qMin(length, packet.size()) - kVersionEndFromBack;
    sw_ver = end > kVersionStart ? escaped_text(packet.mid(kVersionStart, end - kVersionStart)) : QString();
    check_ver_sta = query_status::received;
    return Take::moved;
}

UpdataPro::Take UpdataPro::set_baud_rate_pack(const QByteArray &packet, QString *speed)
{
    if (pack_type != upgrade_stage::speed_change || stage_requests == 0)
        return Take::drop;
    QString rate;
    if (reply_code(packet) == packet_reply_code(packet_cmd::baud_by_index) && holds(packet, kBaudIndex, 1)) {
        const int index = byte_at(packet, kBaudIndex);
        if (index >= baud_rate_list.size())
            return Take::drop;
        rate = baud_rate_list.at(index);
    } else if (reply_code(packet) == packet_reply_code(packet_cmd::baud_by_value) && holds(packet, kBaudValue, 2)) {
        const int value = be16_at(packet, kBaudValue) * 100;
        // A speed of 0 cannot be set; it is ignored like an index outside the table.
        if (value == 0)
            return Take::drop;
        rate = QString::number(value);
    } else {
        return Take::drop;
    }
    if (restoring_default_speed()) {
        baud_change_flag = 0;
        downloadTip_sta = download_status::speed_restored;
    } else {
        baud_change_flag = 1;
        downloadTip_sta = download_status::speed_changed;
    }
    begin_stage(upgrade_stage::data);
    max_timeout = 10;
    *speed = rate;
    return Take::moved;
}
