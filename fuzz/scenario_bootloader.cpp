// The bootloader engine as the upgrade tab and the link drive it: armed for a download or a
// version query, its requests sent each command cycle, every frame handed to it, and what
// it asks of the link carried out (the send flag, the port's speed, progress).
#include "fuzz/scenarios.h"
#include "protocols/byte_fields.h"
#include "protocols/framed_packet.h"
#include "protocols/reply_framing.h"
#include "upgrade/upgrade_status.h"
#include "upgrade/upgrade_texts.h"

namespace {

QByteArray image_of(int size)
{
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = char(i * 7 + 3);
    return image;
}

}  // namespace

BootloaderScenario::BootloaderScenario(const BootloaderSetup &setup)
    : setup_(setup),
      connection_baud_(kWindowBauds[size_t(setup.baud_index)])
{
    if (setup_.carry_on && !setup_.query)
        arm(false);  // the interrupted start before, with the same image
    arm(setup_.carry_on);
}

void BootloaderScenario::arm(bool carry_on)
{
    const BootloaderSetup &s = setup_;
    if (s.query) {
        QueryRequest query;
        query.address_text = QString::number(s.address);
        query.packet_len = kPacketLengths[size_t(s.packet_len_index)];
        query.connection_baud = connection_baud_;
        query.port_open = true;
        query.speed_slider = s.speed_slider;
        query.download_running = download_status::armed(engine_.downloadTip_sta);
        if (arm_version_query(engine_, query) == ArmResult::armed)
            send_flag_ = true;
        return;
    }
    DownloadRequest request;
    request.file_path = QStringLiteral("firmware/fw.bin");
    request.image = firmware_image_of(image_of(s.image_size));
    request.address_text = QString::number(s.address);
    request.packet_len = kPacketLengths[size_t(s.packet_len_index)];
    request.connection_baud = connection_baud_;
    request.port_open = true;
    request.speed_change = s.speed_change;
    request.speed_slider = s.speed_slider;
    request.carry_on = carry_on;
    request.now = now_;
    request.earlier_run_may_answer = s.earlier_run_may_answer;
    FUZZ_CHECK(arm_download(engine_, loader_, request) == ArmResult::armed);
    FUZZ_CHECK(engine_.all_pack_num == loader_.packet_data.size());
    send_flag_ = true;
    packets_sent_.clear();
}

// What the engine asked of the link, checked as the window would show it.
void BootloaderScenario::run_steps(const QList<LinkStep> &steps)
{
    for (const LinkStep &step : steps) {
        switch (step.kind) {
        case LinkStep::reopen_port:
        case LinkStep::post_baud: {
            bool number = false;
            const int baud = step.baud.toInt(&number);
            FUZZ_CHECK(number && baud > 0);
            if (step.kind == LinkStep::reopen_port)
                connection_baud_ = baud;
            break;
        }
        case LinkStep::post_statuses:
            FUZZ_CHECK(step.value >= 0 && step.value < download_status::count);
            FUZZ_CHECK(step.value2 >= 0 && step.value2 < query_status::count);
            FUZZ_CHECK(!download_status_line(step.value, engine_.error_sta, 1).isEmpty() || step.value == 0);
            break;
        case LinkStep::post_progress: FUZZ_CHECK(step.value >= 0 && step.value <= 100); break;
        case LinkStep::clear_send_flag: send_flag_ = false; break;
        default: break;
        }
    }
}

void BootloaderScenario::check() const
{
    const UpdataPro &e = engine_;
    if (e.all_pack_num > 0 && !setup_.query)
        FUZZ_CHECK(e.send_signal_cnt >= 0 && e.send_signal_cnt < e.all_pack_num);
    // A download said to be done has sent every packet, unless it continued one that the
    // sensor held in part.
    if (e.updat_success_flag == 1 && e.downloadTip_sta == download_status::done && e.carry_on_flag == 0)
        for (int packet = 1; packet <= e.all_pack_num; ++packet)
            FUZZ_CHECK(packets_sent_.contains(packet));
}

QByteArray BootloaderScenario::cycle(double seconds_passed)
{
    now_ += seconds_passed;
    (void)upgrade_command_cycle(engine_, 0.5);
    (void)upgrade_silence_gap(engine_);
    if (!send_flag_)
        return {};
    const QuietStep quiet = quiet_before_request(engine_, now_);
    if (!quiet.send) {
        FUZZ_CHECK(quiet.due > now_);
        return {};
    }
    const bool data_stage = engine_.pack_type == upgrade_stage::data;
    const QByteArray request = engine_.callback(loader_.packet_data, loader_.image_path, engine_.carry_on_flag);
    if (!request.isEmpty()) {
        engine_.last_request_at = now_;
        FUZZ_CHECK(is_strict_packet(request));
        // The search form ignores the shortest frames (a version query is one).
        const auto found = find_packet(request);
        if (request.size() >= kPacketSearchMinFrame)
            FUZZ_CHECK(found && found->offset == 0 && found->packet.size() == request.size());
        if (data_stage) {
            const int number = be16_at(request, 9);
            FUZZ_CHECK(number == engine_.sent_packet && number == engine_.send_signal_cnt + 1);
            packets_sent_.insert(number);
        }
    }
    run_steps(after_transmission(engine_, engine_.time_out_process()));
    check();
    return request;
}

void BootloaderScenario::frame(const QByteArray &frame)
{
    now_ += 0.005;
    (void)reply_completion(CompletionRule{ReplyForm::Packet, std::nullopt}, frame.constData(), frame.size());
    const int query_before = engine_.check_ver_sta;
    const DataProcessResult result = engine_.data_process(frame, frame.size());
    if (result.sta == 1)
        engine_.last_reply_at = now_;
    FUZZ_CHECK(result.sta == 1 || result.use == ReplyUse::none);
    // Only a query that runs receives a version.
    if (engine_.check_ver_sta == query_status::received && query_before != query_status::received)
        FUZZ_CHECK(query_before == query_status::querying && engine_.pack_type == upgrade_stage::version_query);
    run_steps(after_reply(engine_, result));
    (void)version_label_text(engine_.check_ver_sta, engine_.sw_ver, 1);
    check();
}

void BootloaderScenario::action(uint8_t which, FuzzInput &)
{
    switch (which % 5) {
    case 0: arm(setup_.carry_on); break;
    case 1:  // the other job: a query during a download, a download after a query
        setup_.query = !setup_.query;
        arm(false);
        setup_.query = !setup_.query;
        break;
    case 2:
        stop_download(engine_);
        send_flag_ = false;
        break;
    case 3:
        stop_version_query(engine_);
        send_flag_ = false;
        break;
    default:
        if (port_closed_on_upgrade_tab(engine_))
            send_flag_ = false;
        break;
    }
    check();
}
