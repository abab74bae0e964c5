#pragma once
#include "upgrade/upgrade_status.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What the link does with a frame received on the upgrade tab.
struct DataProcessResult {
    int sta = 0;                              // 1: the frame held a verified packet
    QString baud_rate = QStringLiteral("0");  // the new line speed after a speed reply, else "0"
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

    // Reply handlers: each acts only on its own reply code and on a packet long
    // enough for the fields it reads.
    void send_data_package(const QByteArray &packet, int all_pack_num);
    void whandshake_pack(const QByteArray &packet);
    void check_swverson_pack(const QByteArray &packet, int length);
    // The new speed as decimal text, or "0" when the packet is no usable speed reply.
    QString set_baud_rate_pack(const QByteArray &packet);

private:
    bool restoring_default_speed() const { return send_signal_cnt == all_pack_num - 1; }
};
