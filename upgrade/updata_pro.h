#pragma once
#include "upgrade/upgrade_status.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// How the engine took a frame. A reply counts only as the answer to the request it
// answers: the data packet just sent, the handshake or query of the stage that runs.
enum class ReplyUse {
    none,      // no verified packet in the frame
    dropped,   // it answers no request now waiting: counted, nothing moves
    waiting,   // taken, but the request just sent is still to be answered
    answered,  // the answer to the request just sent: the next request goes out at once
};

// What the link does with a frame received on the upgrade tab.
struct DataProcessResult {
    int sta = 0;                              // 1: the frame held a verified packet
    QString baud_rate = QStringLiteral("0");  // the new line speed after a speed reply, else "0"
    ReplyUse use = ReplyUse::none;
    // The reply of an older request came first: the sensor answers in order, so the one
    // just sent is next in its queue and its wait starts again now.
    bool restart_wait = false;
};

// The sensor bootloader's protocol: version query, handshake, data packets and the
// optional change of line speed. A passive state machine: the link worker asks it for
// the request of each cycle, reports every transmission and hands it every frame; the
// upgrade tab arms and stops it. It never touches the port. Fields persist between jobs
// (the speed change and the continue option rely on that).
class UpdataPro {
public:
    // Speed table, index -> bit/s as decimal text. 9600 stands at index 0 and 1.
    static const QStringList baud_rate_list;
    // The same resume answer this many times in a row ends the download as failed.
    static constexpr int kResumeRepeatLimit = 10;
    // How long a bootloader may take to answer a request, unless told otherwise. One that
    // erases its flash before it replies was seen to take up to 2.5 s; a wait that ran
    // out sooner would resend into a sensor still busy with the first copy, and every
    // copy queues behind it.
    static constexpr double kDefaultReplyWait = 3.0;

    int pack_type = upgrade_stage::handshake;  // upgrade_stage: 0 version query, 1 handshake, 2 data, 5 speed change
    int slave_adr = 1;
    int onepackage_len = 1024;
    int all_pack_num = 0;
    int send_signal_cnt = 0;  // index, from 0, of the data packet now being sent
    int carry_on_flag = 0;
    int updat_success_flag = 0;
    int downlod_timeout_cnt = 0;  // requests since the last reply that reset the count
    int max_timeout = 10;
    int error_sta = 0;        // last sensor status of a handshake or data reply
    int downloadTip_sta = 0;  // download_status 0 ... 15
    int check_ver_sta = 0;    // query_status 0 ... 5
    QString sw_ver;
    double download_timeout = 1;  // command cycles in seconds, armed by the upgrade tab
    double handshake_timeout = 0.5;
    double check_ver_timeout = 0.5;
    double ajust_baud_timeout = 0.5;
    int download_speed_flag = 0;   // a speed change follows the accepted handshake
    int baud_change_flag = 0;      // the line runs at a changed speed not yet undone
    int baud_rate_val = 0;         // requested speed, table index
    int baud_rate_val2 = 0;        // requested speed, bit/s
    int default_baud_set = 1;      // connection speed at the start, table index
    int default_baud_set2 = 9600;  // connection speed at the start, bit/s
    int baud_mode = 0;             // next speed request: 0 index form, 1 value form
    // Resume answers (sensor status 5) naming the same packet in a row, and that packet.
    int resume_repeat_cnt = 0;
    int resume_named = 0;
    // The version query's limit, and verified packets other than a version reply that
    // came while it ran (they count as unanswered queries).
    int query_limit = 100;
    int query_strays = 0;

    // Matching replies to requests. The sensor answers its requests one after another, in
    // the order they came.
    double reply_wait = kDefaultReplyWait;  // seconds a bootloader may take to answer
    int stage_requests = 0;                 // requests sent since the current stage began
    int sent_packet = 0;                    // number of the data packet sent last in this stage; 0: none
    int awaiting_replies = 0;               // requests sent whose replies have not come yet
    int unanswered_cnt = 0;                 // requests since the last reply taken as an answer
    // Handshakes or queries in a row without an answer before the stage gives up (a
    // silent sensor); 0: only max_timeout counts.
    int answer_limit = 0;
    int dropped_replies = 0;     // verified packets that answered no request waiting
    double last_request_at = 0;  // link time of the last request sent
    double last_reply_at = 0;    // link time of the last verified packet received
    // Before the first handshake the line must have been quiet this long (seconds), so
    // that a late reply to an earlier run cannot be taken for one of this download.
    double quiet_before_handshake = 0;
    double quiet_from = -1;  // when the quiet began (link time); below 0: not yet

    // The request of this cycle for the current stage; empty when nothing goes out.
    QByteArray callback(const QList<QByteArray> &packets, const QString &file_path, int carry_on_flag);
    // Counts the request just sent; 1 when the current stage has just run out of tries.
    int time_out_process();
    // Looks for a verified packet in the first `length` bytes of `frame` and lets the
    // handler of its reply code act on it.
    DataProcessResult data_process(const QByteArray &frame, int length);

    // Requests, complete with CRC.
    QByteArray check_sw_verson(int slave_adr) const;
    QByteArray send_download_handshake(const QString &file_path, int slave_adr, int onepackage_len, int all_pack_num,
                                       int carry_on_flag) const;
    // Prepared packet `index` with its CRC; empty when the index is not below `all_pack_num`.
    QByteArray send_pack(const QList<QByteArray> &packets, int all_pack_num, int index) const;
    QByteArray send_set_baud_rate(int baud_index, int slave_adr) const;
    QByteArray send_set_baud_rate2(int baud_hundreds, int slave_adr) const;

    // The stage the next request belongs to; replies of earlier stages no longer count.
    void begin_stage(int stage);

    // What a reply handler made of a packet of its own code.
    enum class Take {
        drop,   // no request now waiting is answered by it
        moved,  // it answers the request just sent and moves the job on
        again,  // it answers the request just sent, which goes out once more
    };
    // Reply handlers: each acts only on its own reply code, on a packet long enough for
    // the fields it reads, and only as the answer to a request of the stage that runs.
    Take send_data_package(const QByteArray &packet, int all_pack_num);
    Take whandshake_pack(const QByteArray &packet);
    Take check_swverson_pack(const QByteArray &packet, int length);
    // A taken speed reply sets `speed` to the new speed as decimal text.
    Take set_baud_rate_pack(const QByteArray &packet, QString *speed);

private:
    bool restoring_default_speed() const { return send_signal_cnt == all_pack_num - 1; }
    void count_dropped(const QByteArray &packet);
};
