// The bootloader engine and the image loader: packet cutting, request bytes, and the
// engine's stages driven by sensor replies and unanswered requests.
#include <QtTest>

#include "bootloader_replies.h"
#include "test_support.h"
#include "upgrade/download_file.h"
#include "upgrade/updata_pro.h"

using testsupport::hex;

namespace {

// The i / 256 term keeps blocks apart. With i * 7 alone the bytes would repeat every 256, and two
// 1024-byte packets in the wrong order would look right. With it, byte 0 is 00 and byte 1024 is
// 04.
QByteArray image_of(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// Packets as the loader leaves them, without CRC: 9 fixed bytes, number, count and one data byte
// make 14. The declared length 00 10 is 16 because it already counts the CRC that is added on
// sending.
QList<QByteArray> prepared(int count)
{
    QList<QByteArray> packets;
    for (int k = 1; k <= count; ++k)
        packets << hex("AD DA 00 10 01 01 02 00 01") + replies::be16(k) + replies::be16(count) + QByteArray(1, char(k));
    return packets;
}

// An engine in the data stage of an image of `total` packets, now at packet index `current`.
UpdataPro data_stage(int total, int current)
{
    UpdataPro engine;
    // The stage numbers used in these tests are 0 for the version query, 1 for the handshake, 2
    // for data and 5 for the speed change.
    engine.pack_type = 2;
    engine.all_pack_num = total;
    // The index counts from 0 while packets are numbered from 1 on the wire: index 3 is packet 4.
    engine.send_signal_cnt = current;
    engine.max_timeout = 10;
    return engine;
}

// The same, with the current packet sent: a reply can answer it.
UpdataPro data_stage_sent(int total, int current)
{
    UpdataPro engine = data_stage(total, current);
    // Building the request is what makes a reply acceptable; one that arrives with no request out
    // is dropped.
    engine.callback(prepared(total), {}, 0);
    return engine;
}

// Plays a script against an engine armed for a download of `total` packets, as the link
// would: "send" is a command cycle (the request sent is written down as H, P<n> or -),
// "h<s>" a handshake reply with status s, "a<n>", "w<n>" and "e<n>" data replies naming
// packet n with status 0, 5 and 9. Each reply is written down with what the link does
// next: "now" the next request at once, "wait" the wait starts again, "-" nothing.
QString play(UpdataPro &engine, int total, const QString &script)
{
    // Scripts must stay below 256 packets, because only the low byte of the packet number is
    // written down.
    const QList<QByteArray> packets = prepared(total);
    QStringList seen;
    bool done = false;
    for (const QString &event : script.split(' ', Qt::SkipEmptyParts)) {
        if (event == "send") {
            const QByteArray request = engine.callback(packets, "fw.bin", 0);
            // Counts the request just built as unanswered; an accepted reply sets the count back.
            // Scripts are far shorter than the limit, so the result is not looked at.
            engine.time_out_process();
            if (request.isEmpty())
                seen << "-";
            else if (uint8_t(request.at(6)) == 0x01)
                seen << "H";
            else
                seen << QString("P%1").arg(uint8_t(request.at(10)));
            // Bytes 9-10 hold the packet number, high byte first, so byte 10 is enough here.
            continue;
        }
        const int n = event.mid(1).toInt();
        // Letters other than h, a and w fall through to status 9, so a mistyped event would play
        // as an error reply.
        const QByteArray frame = event[0] == 'h' ? replies::handshake(n)
            : event[0] == 'a'                    ? replies::data(n, total, 0)
            : event[0] == 'w'                    ? replies::data(n, total, 5)
                                                 : replies::data(n, total, 9);
        const DataProcessResult result = engine.data_process(frame, frame.size());
        // The answered case is asked first, so "wait" and "-" describe only replies that did not
        // answer the current request.
        const QString next = result.use == ReplyUse::answered ? "now" : result.restart_wait ? "wait" : "-";
        seen << event + ":" + next;
        // The flag stays set after the last packet, so done keeps the word from being written
        // again for later replies.
        if (engine.updat_success_flag == 1 && !done) {
            done = true;
            seen << "done";
        }
    }
    return seen.join(' ');
}

}  // namespace

// The engine is driven by hand, with no port or timer: callback() builds the request,
// time_out_process() counts it as unanswered, and data_process() takes the reply. The tests keep
// that order, since a reply is judged against the request sent before it.
class TstUpdataPro : public QObject {
    Q_OBJECT
private slots:
    void initial_fields();
    void speed_table();
    void cut_image_data();
    void cut_image();
    void nothing_to_cut_data();
    void nothing_to_cut();
    void handshake_bytes_data();
    void handshake_bytes();
    void version_query_bytes();
    void speed_request_bytes_data();
    void speed_request_bytes();
    void data_packet_gets_crc();
    void speed_forms_alternate();
    void rejected_handshake_ends_after_100th();
    void unanswered_data_ends_after_10th();
    void sensor_names_next_packet_data();
    void sensor_names_next_packet();
    void accepted_packet_advances_data();
    void accepted_packet_advances();
    void last_packet_acknowledgement_data();
    void last_packet_acknowledgement();
    void version_reply_data();
    void version_reply();
    void frames_without_a_reply_data();
    void frames_without_a_reply();
    void one_packet_image_restores_default_speed();
    void speed_reply_outside_table();
    void replies_answer_only_their_request_data();
    void replies_answer_only_their_request();
};

// Other tests start from a plain engine and set just the fields they need, so they lean on these
// defaults, such as address 1 and a limit of 10.
void TstUpdataPro::initial_fields()
{
    const UpdataPro e;
    QCOMPARE(e.pack_type, 1);
    QCOMPARE(e.slave_adr, 1);
    QCOMPARE(e.onepackage_len, 1024);
    QCOMPARE(e.all_pack_num, 0);
    QCOMPARE(e.send_signal_cnt, 0);
    QCOMPARE(e.carry_on_flag, 0);
    QCOMPARE(e.updat_success_flag, 0);
    QCOMPARE(e.downlod_timeout_cnt, 0);
    // This limit counts unanswered requests, not seconds.
    QCOMPARE(e.max_timeout, 10);
    QCOMPARE(e.error_sta, 0);
    QCOMPARE(e.downloadTip_sta, 0);
    QCOMPARE(e.check_ver_sta, 0);
    QCOMPARE(e.sw_ver, QString());
    QCOMPARE(e.download_timeout, 1.0);
    QCOMPARE(e.handshake_timeout, 0.5);
    QCOMPARE(e.check_ver_timeout, 0.5);
    QCOMPARE(e.ajust_baud_timeout, 0.5);
    QCOMPARE(e.download_speed_flag, 0);
    QCOMPARE(e.baud_change_flag, 0);
    QCOMPARE(e.baud_rate_val, 0);
    QCOMPARE(e.baud_rate_val2, 0);
    // The default speed is kept twice, as a table index and as a rate. Both must name the same
    // speed: entry 1 of the table is 9600.
    QCOMPARE(e.default_baud_set, 1);
    QCOMPARE(e.default_baud_set2, 9600);
    QCOMPARE(e.baud_mode, 0);
    QCOMPARE(e.reply_wait, 3.0);
    QCOMPARE(e.dropped_replies, 0);
}

void TstUpdataPro::speed_table()
{
    // The position is what goes over the wire, so the order and the doubled 9600 must stay.
    // Removing one of them would move 115200 away from index 8.
    QCOMPARE(UpdataPro::baud_rate_list,
             QStringList({"9600", "9600", "14400", "19200", "38400", "56000", "57600", "76800", "115200", "128000"}));
}

void TstUpdataPro::cut_image_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("packet_len");
    QTest::addColumn<QList<int>>("payloads");
    // Two full packets take 2048 bytes and leave 952 for the last.
    QTest::newRow("3000 by 1024") << 3000 << 1024 << QList<int>{1024, 1024, 952};
    QTest::newRow("one byte") << 1 << 1024 << QList<int>{1};
    // No empty packet may follow when the image ends exactly on a packet boundary.
    QTest::newRow("exact multiple") << 2048 << 1024 << QList<int>{1024, 1024};
    QTest::newRow("300 by 128") << 300 << 128 << QList<int>{128, 128, 44};
}

void TstUpdataPro::cut_image()
{
    QFETCH(int, size);
    QFETCH(int, packet_len);
    QFETCH(QList<int>, payloads);
    const QByteArray image = image_of(size);
    const QString path = QStringLiteral("/images/fw.bin");

    DownloadFile loader;
    const int count = payloads.size();
    // The address is wider than one byte on purpose, so the row shows what becomes of its high
    // part.
    QCOMPARE(loader.cut(image, path, packet_len, 0x1A3), count);
    QCOMPARE(loader.packet_data.size(), count);
    QCOMPARE(loader.image_path, path);
    QByteArray joined;
    for (int k = 1; k <= count; ++k) {
        const QByteArray &p = loader.packet_data.at(k - 1);
        const int m = payloads.at(k - 1);
        // The declared length is the payload plus 13 bytes of head and 2 of CRC. For the 952-byte
        // packet it is 967, sent as 03 C7.
        const int length = m + 15;
        // Address 0x1A3 goes out as its low byte.
        QCOMPARE(p.left(13),
                 hex("AD DA") + replies::be16(length) + hex("A3 01 02 00 01") + replies::be16(k)
                     + replies::be16(count));
        QCOMPARE(p.size(), 13 + m);  // no CRC yet
        // Payloads joined in packet order must give back the image, which shows that no byte is
        // lost, doubled or moved.
        joined += p.mid(13);
    }
    QCOMPARE(joined, image);
}

void TstUpdataPro::nothing_to_cut_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("packet_len");
    QTest::newRow("empty image") << 0 << 1024;
    QTest::newRow("packet length 0") << 10 << 0;
    // 65536 packets are one more than the 16-bit number and count fields can hold.
    QTest::newRow("more than 65535 packets") << 65536 * 128 << 128;
}

void TstUpdataPro::nothing_to_cut()
{
    QFETCH(int, size);
    QFETCH(int, packet_len);
    DownloadFile loader;
    // Old packets are put in first, so the test proves that a failed cut empties the list and
    // leaves nothing of an earlier image to be sent.
    loader.packet_data = prepared(2);
    QCOMPARE(loader.cut(QByteArray(size, '\x5a'), "fw.bin", packet_len, 1), 0);
    QVERIFY(loader.packet_data.isEmpty());
}

// After the fixed 9 bytes come the file name, packet length, packet count, the continue byte and
// the CRC. The name has no length of its own and follows from the total: 00 18 is 24 bytes, less
// 16 others, leaves 8 for fw_1.bin.
void TstUpdataPro::handshake_bytes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("packet_len");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("carry_on");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ascii name, last component")
        << "/home/eng/images/fw_1.bin" << 1 << 1024 << 3 << 0
        << hex("AD DA 00 18 01 01 01 00 01 66 77 5F 31 2E 62 69 6E 04 00 00 03 00 6D 5D");
    // The length counts UTF-8 bytes and not characters: the two Chinese characters take 6, with
    // .bin 10, so the packet is 26 bytes or 00 1A.
    QTest::newRow("utf-8 name, continue")
        << QString::fromUtf8(u8"/tmp/新/固件.bin") << 0x20 << 256 << 1 << 1
        << hex("AD DA 00 1A 20 01 01 00 01 E5 9B BA E4 BB B6 2E 62 69 6E 01 00 00 01 01 11 2E");
}

void TstUpdataPro::handshake_bytes()
{
    QFETCH(QString, path);
    QFETCH(int, address);
    QFETCH(int, packet_len);
    QFETCH(int, count);
    QFETCH(int, carry_on);
    QFETCH(QByteArray, expected);
    UpdataPro engine;
    // The first check gives the values as arguments; the second must get the same bytes from the
    // fields through callback().
    QCOMPARE(engine.send_download_handshake(path, address, packet_len, count, carry_on), expected);

    // The handshake stage builds it from the engine's own fields.
    engine.pack_type = 1;
    engine.slave_adr = address;
    engine.onepackage_len = packet_len;
    engine.all_pack_num = count;
    QCOMPARE(engine.callback({}, path, carry_on), expected);
}

void TstUpdataPro::version_query_bytes()
{
    UpdataPro engine;
    // A request without payload, so its 9 bytes are also the shortest packet length.
    QCOMPARE(engine.check_sw_verson(1), hex("AD DA 00 09 01 01 04 26 FF"));
    engine.pack_type = 0;
    engine.slave_adr = 255;
    // Stage 0 makes callback() build the version query, with the address taken from the engine. No
    // packets or path are needed.
    QCOMPARE(engine.callback({}, {}, 0), hex("AD DA 00 09 FF 01 04 47 0F"));
}

// Code 05 carries an index into the speed table, code 06 the rate divided by 100. The argument is
// already divided: 115200 becomes 1152, sent as 04 80.
void TstUpdataPro::speed_request_bytes_data()
{
    QTest::addColumn<bool>("by_value");
    QTest::addColumn<int>("argument");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("index 0") << false << 0 << hex("AD DA 00 0B 01 01 05 00 00 0A 02");
    QTest::newRow("index 8") << false << 8 << hex("AD DA 00 0B 01 01 05 00 08 0B C4");
    QTest::newRow("9600") << true << 96 << hex("AD DA 00 0B 01 01 06 00 60 FA 2A");
    QTest::newRow("57600") << true << 576 << hex("AD DA 00 0B 01 01 06 02 40 FA 92");
    QTest::newRow("115200") << true << 1152 << hex("AD DA 00 0B 01 01 06 04 80 F9 62");
    QTest::newRow("128000") << true << 1280 << hex("AD DA 00 0B 01 01 06 05 00 F9 52");
}

void TstUpdataPro::speed_request_bytes()
{
    QFETCH(bool, by_value);
    QFETCH(int, argument);
    QFETCH(QByteArray, expected);
    const UpdataPro engine;
    // The two request forms have separate builders, and by_value picks between them.
    QCOMPARE(by_value ? engine.send_set_baud_rate2(argument, 1) : engine.send_set_baud_rate(argument, 1), expected);
}

void TstUpdataPro::data_packet_gets_crc()
{
    QCOMPARE(replies::reference_crc("123456789"), uint16_t(0x4B37));  // the CRC's check value
    const QList<QByteArray> packets = prepared(3);
    const UpdataPro engine;
    // The CRC is added to the copy that is sent; the list keeps its packets without it, so the
    // same packet can be sent again.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(engine.send_pack(packets, 3, i), replies::with_crc(packets.at(i)));
    // An index at or past the count gives empty bytes instead of reaching beyond the list.
    QCOMPARE(engine.send_pack(packets, 3, 3), QByteArray());
    QCOMPARE(engine.send_pack(packets, 2, 2), QByteArray());  // the count, not the list, decides
}

// While no reply comes, requests switch between index form and value form, so a sensor that knows
// just one of them can still answer.
void TstUpdataPro::speed_forms_alternate()
{
    UpdataPro engine = data_stage(4, 0);
    engine.pack_type = 5;
    engine.baud_rate_val = 8;
    // Here the rate is given in full, and callback() does the division by 100: the expected bytes
    // hold 04 80, which is 1152.
    engine.baud_rate_val2 = 115200;
    engine.ajust_baud_timeout = 0.2;
    const QByteArray by_index = hex("AD DA 00 0B 01 01 05 00 08 0B C4");
    const QByteArray by_value = hex("AD DA 00 0B 01 01 06 04 80 F9 62");

    QCOMPARE(engine.callback({}, {}, 0), by_index);
    QCOMPARE(engine.ajust_baud_timeout, 0.2);
    // Index 0 of 4 is not the last packet, so this is the change to the download speed. On the
    // last packet the tip is 12 instead.
    QCOMPARE(engine.downloadTip_sta, 10);
    QCOMPARE(engine.callback({}, {}, 0), by_value);
    // The wait doubles once, with the first request in value form, and stays at 0.4 in the rounds
    // after it.
    QCOMPARE(engine.ajust_baud_timeout, 0.4);
    QCOMPARE(engine.callback({}, {}, 0), by_index);
    QCOMPARE(engine.ajust_baud_timeout, 0.4);
    QCOMPARE(engine.callback({}, {}, 0), by_value);
}

void TstUpdataPro::rejected_handshake_ends_after_100th()
{
    UpdataPro engine;
    engine.pack_type = 1;
    engine.max_timeout = 100;
    engine.all_pack_num = 3;
    engine.downloadTip_sta = 5;
    // Each round sends, counts, then takes a refusal. The count comes before the reply, so the
    // 100th request ends the download and 99 refusals have been read by then.
    for (int sent = 1; sent <= 100; ++sent) {
        QVERIFY(!engine.callback(prepared(3), "/x/fw.bin", 0).isEmpty());
        const int expired = engine.time_out_process();
        QCOMPARE(expired, sent == 100 ? 1 : 0);
        if (expired)
            break;
        // A refusal is a valid packet, so sta is 1, but it neither moves the stage nor sets the
        // count back. Otherwise a sensor that keeps refusing would be asked for ever.
        QCOMPARE(engine.data_process(replies::handshake(17), 14).sta, 1);
        QCOMPARE(engine.pack_type, 1);
    }
    QCOMPARE(engine.downloadTip_sta, 6);
    // The status of the last refusal is kept, so the reason can still be shown after the end.
    QCOMPARE(engine.error_sta, 17);
    QCOMPARE(engine.downlod_timeout_cnt, 100);
}

void TstUpdataPro::unanswered_data_ends_after_10th()
{
    // Index 2 of 5, so packet 3 is the one sent in each round.
    UpdataPro engine = data_stage(5, 2);
    const QList<QByteArray> packets = prepared(5);
    for (int sent = 1; sent <= 10; ++sent) {
        QCOMPARE(engine.callback(packets, {}, 0), replies::with_crc(packets.at(2)));
        QCOMPARE(engine.downloadTip_sta, 1);
        // The tenth request reaches the limit as soon as it is counted, without waiting for its
        // reply.
        QCOMPARE(engine.time_out_process(), sent == 10 ? 1 : 0);
        // An error status answer does not reset the count; the same packet goes again.
        if (sent == 4)
            QCOMPARE(engine.data_process(replies::data(3, 5, 9), 16).sta, 1);
    }
    // Tip 3 marks a data stage that ended unanswered; an ended handshake stage gives 6. The index
    // stays on the packet that failed.
    QCOMPARE(engine.downloadTip_sta, 3);
    QCOMPARE(engine.error_sta, 9);
    QCOMPARE(engine.send_signal_cnt, 2);
}

// A data reply with status 5 names the packet the sensor wants, and the engine goes to index named
// - 1. With packet 4 sent, a fresh download accepts 1 to 5 here. A dropped reply leaves index,
// count and error as they were.
void TstUpdataPro::sensor_names_next_packet_data()
{
    QTest::addColumn<int>("named");
    QTest::addColumn<int>("carry_on");
    QTest::addColumn<int>("next_index");
    QTest::addColumn<int>("count_after");
    QTest::addColumn<int>("error_after");
    // Engine: 6 packets, packet 4 (index 3) just sent, four requests unanswered.
    QTest::newRow("packet 1 restarts") << 1 << 0 << 0 << 0 << 5;
    QTest::newRow("packet 3 again") << 3 << 0 << 2 << 0 << 5;
    QTest::newRow("the packet just sent again") << 4 << 0 << 3 << 0 << 5;
    // The one after the packet sent: the sensor took it, its acknowledgement was lost.
    QTest::newRow("packet 5, the one sent was taken") << 5 << 0 << 4 << 0 << 5;
    // Further ahead: only a continued download skips what the sensor holds from before.
    QTest::newRow("last packet, continued") << 6 << 1 << 5 << 0 << 5;
    // Going along with this would leave out packet 5, which a fresh download has not sent.
    QTest::newRow("last packet in a fresh download dropped") << 6 << 0 << 3 << 4 << 0;
    QTest::newRow("packet 0 dropped") << 0 << 1 << 3 << 4 << 0;
    QTest::newRow("beyond the image dropped") << 7 << 1 << 3 << 4 << 0;
}

void TstUpdataPro::sensor_names_next_packet()
{
    QFETCH(int, named);
    QFETCH(int, carry_on);
    QFETCH(int, next_index);
    QFETCH(int, count_after);
    QFETCH(int, error_after);
    UpdataPro engine = data_stage_sent(6, 3);
    // Set after the packet was built with 0, so the flag matters only for how the reply is judged.
    engine.carry_on_flag = carry_on;
    // A count above 0 is put in so that its reset by an accepted reply can be seen.
    engine.downlod_timeout_cnt = 4;
    const QList<QByteArray> packets = prepared(6);
    const DataProcessResult result = engine.data_process(replies::data(named, 6, 5), 16);
    QCOMPARE(result.sta, 1);
    // The error column doubles as the verdict: 5 means the status was taken over, 0 that the reply
    // was dropped.
    QCOMPARE(result.use, error_after == 5 ? ReplyUse::answered : ReplyUse::dropped);
    QCOMPARE(engine.dropped_replies, error_after == 5 ? 0 : 1);
    QCOMPARE(engine.error_sta, error_after);
    QCOMPARE(engine.send_signal_cnt, next_index);
    QCOMPARE(engine.downlod_timeout_cnt, count_after);
    // The next request proves the move. After a dropped reply it is packet 4 again, at index 3.
    QCOMPARE(engine.callback(packets, {}, 0), replies::with_crc(packets.at(next_index)));
}

void TstUpdataPro::accepted_packet_advances_data()
{
    QTest::addColumn<int>("named");
    QTest::addColumn<bool>("advances");
    // Packet 7 of 20 just sent: only its own acknowledgement moves the transfer.
    QTest::newRow("names 7") << 7 << true;
    QTest::newRow("names 6, the one before") << 6 << false;
    QTest::newRow("names 8, the one after") << 8 << false;
    QTest::newRow("names 20") << 20 << false;
    QTest::newRow("names 0") << 0 << false;
}

// The count and the error are given values beforehand, so both a reset and an untouched field can
// be told from the defaults.
void TstUpdataPro::accepted_packet_advances()
{
    QFETCH(int, named);
    QFETCH(bool, advances);
    UpdataPro engine = data_stage_sent(20, 6);  // packet 7 of 20
    engine.downlod_timeout_cnt = 3;
    engine.error_sta = 9;
    const DataProcessResult result = engine.data_process(replies::data(named, 20, 0), 16);
    QCOMPARE(result.sta, 1);
    QCOMPARE(result.use, advances ? ReplyUse::answered : ReplyUse::dropped);
    // Packet 7 is index 6, so its acknowledgement leads to index 7, which is packet 8.
    QCOMPARE(engine.send_signal_cnt, advances ? 7 : 6);
    QCOMPARE(engine.downlod_timeout_cnt, advances ? 0 : 3);
    QCOMPARE(engine.error_sta, advances ? 0 : 9);
    // An acknowledgement in the middle of the image must not report success.
    QCOMPARE(engine.updat_success_flag, 0);
    QCOMPARE(engine.dropped_replies, advances ? 0 : 1);
}

void TstUpdataPro::last_packet_acknowledgement_data()
{
    QTest::addColumn<int>("named");
    QTest::addColumn<int>("success");
    QTest::addColumn<int>("status");
    QTest::newRow("right number") << 3 << 1 << 2;
    QTest::newRow("earlier number") << 2 << 0 << 1;
    // A number past the end must not count as the last packet either.
    QTest::newRow("number beyond") << 4 << 0 << 1;
}

void TstUpdataPro::last_packet_acknowledgement()
{
    QFETCH(int, named);
    QFETCH(int, success);
    QFETCH(int, status);
    // Index 2 of 3 is the last packet.
    UpdataPro engine = data_stage(3, 2);
    const QList<QByteArray> packets = prepared(3);
    QVERIFY(!engine.callback(packets, {}, 0).isEmpty());
    QCOMPARE(engine.downloadTip_sta, 1);
    engine.data_process(replies::data(named, 3, 0), 16);
    QCOMPARE(engine.updat_success_flag, success);
    QCOMPARE(engine.downloadTip_sta, status);
    // The index stays on the last packet even after success, so it does not point past the list.
    QCOMPARE(engine.send_signal_cnt, 2);
    // Once the image is written nothing more goes out; otherwise the last packet goes again.
    QCOMPARE(engine.callback(packets, {}, 0), success ? QByteArray() : replies::with_crc(packets.at(2)));
}

void TstUpdataPro::version_reply_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("sw_ver");
    // Text is read from replies of 34 bytes or more.
    QTest::newRow("length 34, no text") << replies::version({}) << QString();
    // One byte shorter: 9 bytes around 24 of payload make 33. The payload holds letters, yet none
    // may appear as a version.
    QTest::newRow("length 33, no text") << replies::packet(0x84, QByteArray(24, 'x')) << QString();
    QTest::newRow("plain") << replies::version("KS-V2.1.0") << "KS-V2.1.0";
    // Bytes that cannot be shown are written as escapes, and the backslash is doubled so that it
    // cannot be mistaken for the start of one.
    QTest::newRow("escaped") << replies::version(QByteArray("a\\b\t\x01\xff", 6)) << "a\\\\b\\t\\x01\\xff";
    // The noise holds a single AD followed by 13, so the search must go on to AD DA and not stop
    // at the first AD.
    QTest::newRow("leading noise") << hex("00 FF AD 13") + replies::version("V3") << "V3";
}

void TstUpdataPro::version_reply()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, sw_ver);
    UpdataPro engine;
    engine.pack_type = 0;
    engine.check_ver_sta = 2;
    // Old values show that a reply without text also replaces the version and does not leave the
    // former one standing.
    engine.sw_ver = "old";
    QVERIFY(!engine.callback({}, {}, 0).isEmpty());
    const DataProcessResult result = engine.data_process(frame, frame.size());
    QCOMPARE(result.sta, 1);
    // "0" means that the reply asks for no change of the port's speed.
    QCOMPARE(result.baud_rate, QString("0"));
    QCOMPARE(engine.sw_ver, sw_ver);
    QCOMPARE(engine.check_ver_sta, 5);
}

// The sta column tells whether a valid packet was found, and accepted whether it moved the engine.
// They differ in the last row, where the packet is sound but its code answers no handshake.
void TstUpdataPro::frames_without_a_reply_data()
{
    const QByteArray accepted = replies::handshake(0);
    QByteArray bad_crc = accepted;
    bad_crc[bad_crc.size() - 1] = char(bad_crc.at(bad_crc.size() - 1) ^ 0x01);
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("sta");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted handshake") << accepted << 14 << 1 << true;
    QTest::newRow("noise before it") << hex("01 02 03") + accepted << 17 << 1 << true;
    // The packet in the buffer is whole, but only 13 of its 14 bytes are said to be there. The
    // length argument sets the limit, not the size of the array.
    QTest::newRow("length cuts the packet") << accepted + hex("00 00") << 13 << 0 << false;
    QTest::newRow("bad CRC") << bad_crc << 14 << 0 << false;
    // 13 bytes: byte 11 would be the CRC.
    QTest::newRow("handshake reply without a status byte")
        << replies::packet(0x81, hex("00 01 00 00")) + hex("00") << 14 << 0 << false;
    // With 10 of 11 bytes present, the declared length reaches past the end of the data.
    QTest::newRow("speed reply cut to 10 bytes") << replies::packet(0x85, hex("00 08")).left(10) << 10 << 0 << false;
    QTest::newRow("other reply code") << replies::packet(0xB0, hex("00 01 00 00 00")) << 14 << 1 << false;
}

void TstUpdataPro::frames_without_a_reply()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, length);
    QFETCH(int, sta);
    QFETCH(bool, accepted);
    UpdataPro engine;
    engine.pack_type = 1;
    engine.all_pack_num = 3;
    QVERIFY(!engine.callback(prepared(3), "fw.bin", 0).isEmpty());
    // The three values differ from what an accepted handshake sets, so an ignored frame can be
    // told from one that was taken.
    engine.downlod_timeout_cnt = 7;
    engine.max_timeout = 100;
    engine.error_sta = 3;
    const DataProcessResult result = engine.data_process(frame, length);
    QCOMPARE(result.sta, sta);
    QCOMPARE(result.baud_rate, QString("0"));
    QCOMPARE(engine.pack_type, accepted ? 2 : 1);
    QCOMPARE(engine.downlod_timeout_cnt, accepted ? 0 : 7);
    // An accepted handshake also changes the limit: 100 tries for the handshake, 10 for each data
    // packet.
    QCOMPARE(engine.max_timeout, accepted ? 10 : 100);
    QCOMPARE(engine.error_sta, accepted ? 0 : 3);
}

void TstUpdataPro::one_packet_image_restores_default_speed()
{
    UpdataPro engine = data_stage(1, 0);
    // Replaces the data stage set by the helper; the test starts at the handshake.
    engine.pack_type = 1;
    // With this flag an accepted handshake leads to the speed stage 5; without it the engine goes
    // straight to data.
    engine.download_speed_flag = 1;
    engine.baud_rate_val = 8;
    engine.baud_rate_val2 = 115200;
    // Index 0 is 9600 as well, so the index and the rate below still agree.
    engine.default_baud_set = 0;
    engine.default_baud_set2 = 9600;
    // Starting from 1 shows that the handshake sets the form back to 0, so the first speed request
    // goes out by index.
    engine.baud_mode = 1;

    QVERIFY(!engine.callback(prepared(1), "fw.bin", 0).isEmpty());
    engine.data_process(replies::handshake(0), 14);
    QCOMPARE(engine.pack_type, 5);
    QCOMPARE(engine.baud_mode, 0);
    // The only packet is also the last: the request carries the default speed.
    QCOMPARE(engine.callback({}, {}, 0), hex("AD DA 00 0B 01 01 05 00 00 0A 02"));
    // Tip 12 stands for the return to the default speed, where 10 stands for the change to the
    // download speed.
    QCOMPARE(engine.downloadTip_sta, 12);
    QCOMPARE(engine.callback({}, {}, 0), hex("AD DA 00 0B 01 01 06 00 60 FA 2A"));
    QCOMPARE(engine.downloadTip_sta, 12);

    const QByteArray reply = replies::speed_by_index(0);
    const DataProcessResult result = engine.data_process(reply, reply.size());
    QCOMPARE(result.sta, 1);
    // The rate comes back as text from the speed table, for the caller to set on the port.
    QCOMPARE(result.baud_rate, QString("9600"));
    QCOMPARE(engine.downloadTip_sta, 13);
    // Stays 0 because the default speed was restored; a change to the download speed sets it to 1.
    QCOMPARE(engine.baud_change_flag, 0);
    // The packet itself has not been sent yet, so the engine goes on to the data stage.
    QCOMPARE(engine.pack_type, 2);
    QCOMPARE(engine.max_timeout, 10);
}

void TstUpdataPro::speed_reply_outside_table()
{
    UpdataPro engine = data_stage(4, 0);
    engine.pack_type = 5;
    QVERIFY(!engine.callback({}, {}, 0).isEmpty());
    // The table has entries 0 to 9, so 10 is the first index outside it. The reply must be dropped
    // before it is used to look up a rate.
    const QByteArray outside = replies::speed_by_index(10);
    DataProcessResult result = engine.data_process(outside, outside.size());
    QCOMPARE(result.sta, 1);
    QCOMPARE(result.use, ReplyUse::dropped);
    QCOMPARE(result.baud_rate, QString("0"));
    // The dropped reply does not use up the request: the stage stays, and the next reply is
    // accepted without a new request.
    QCOMPARE(engine.pack_type, 5);
    QCOMPARE(engine.downloadTip_sta, 10);
    QCOMPARE(engine.baud_change_flag, 0);

    const QByteArray by_value = replies::speed_by_value(1152).mid(1);  // 11 bytes alone, as long as the request
    result = engine.data_process(by_value, by_value.size());
    // The reply carries 1152 and the engine multiplies by 100. The request went out by index, yet
    // an answer by value is accepted.
    QCOMPARE(result.baud_rate, QString("115200"));
    QCOMPARE(engine.pack_type, 2);
    QCOMPARE(engine.downloadTip_sta, 11);
    QCOMPARE(engine.baud_change_flag, 1);
}

// Each row is a script for play() and the record expected from it. The last column counts dropped
// replies, which is not the number of "wait" and "-" entries: w2:wait is a reply about the packet
// just sent and is not counted.
void TstUpdataPro::replies_answer_only_their_request_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("seen");
    QTest::addColumn<int>("dropped");
    // A slow bootloader answers the first handshake after the second went out; its late
    // answer to that one must not send packet 1 again.
    QTest::newRow("late handshake replies in the data stage")
        << 2 << "send send h0 send h0 h0 a1 send a2"
        << "H H h0:now P1 h0:wait h0:- a1:now P2 a2:now done" << 2;
    // Only the number of the packet that is out counts. a2, a0 and a9 during packet 1 and a3
    // during packet 2 are the four dropped replies.
    QTest::newRow("acknowledgements naming another packet")
        << 3 << "send h0 send a2 a0 a9 a1 send a3 a2 send a3"
        << "H h0:now P1 a2:- a0:- a9:- a1:now P2 a3:- a2:now P3 a3:now done" << 4;
    // Packet 1 went twice (its wait ran out): the second copy's acknowledgement is no
    // acknowledgement of packet 2.
    QTest::newRow("duplicate acknowledgements") << 3 << "send h0 send send a1 send a1 a2 send a3"
                                                << "H h0:now P1 P1 a1:now P2 a1:wait a2:now P3 a3:now done" << 1;
    // The copy's answer names the packet just sent: the sensor wants what is already on
    // its way, so nothing is sent twice more.
    QTest::newRow("a duplicate's resend answer") << 2 << "send h0 send send a1 send w2 a2"
                                                 << "H h0:now P1 P1 a1:now P2 w2:wait a2:now done" << 0;
    // An interrupted run's last acknowledgement, before and after the new handshake went out.
    QTest::newRow("a previous run's acknowledgement in the handshake stage")
        << 2 << "a1 send a1 h0 send a1 send a2"
        << "a1:- H a1:- h0:now P1 a1:now P2 a2:now done" << 2;
    // The first h0 comes before any request, so it is dropped, and a handshake is still sent.
    QTest::newRow("a previous run's handshake reply before the handshake")
        << 2 << "h0 send h0 send a1 send a2"
        << "h0:- H h0:now P1 a1:now P2 a2:now done" << 1;
    // Done only after every packet, in order: an acknowledgement of the last packet while
    // an earlier one is out completes nothing.
    QTest::newRow("the last packet named early") << 3 << "send h0 send a3 a1 send a3 send a2 send a3"
                                                 << "H h0:now P1 a3:- a1:now P2 a3:- P2 a2:now P3 a3:now done" << 2;
    // e2 names a packet that has not been sent and is dropped; e1 names the one that is out, so
    // packet 1 goes again at once.
    QTest::newRow("an error status for another packet") << 2 << "send h0 send e2 e1 send a1 send a2"
                                                        << "H h0:now P1 e2:- e1:now P1 a1:now P2 a2:now done" << 1;
}

void TstUpdataPro::replies_answer_only_their_request()
{
    QFETCH(int, total);
    QFETCH(QString, script);
    QFETCH(QString, seen);
    QFETCH(int, dropped);
    UpdataPro engine;  // armed as the upgrade tab does
    engine.pack_type = 1;
    engine.all_pack_num = total;
    // The limit of the handshake stage, lowered by the engine once the handshake is accepted.
    engine.max_timeout = 100;
    QCOMPARE(play(engine, total, script), seen);
    QCOMPARE(engine.dropped_replies, dropped);
    // Tip 2 means the image is written. Each script must end there, so the stray replies may delay
    // a download but not break it.
    QCOMPARE(engine.downloadTip_sta, 2);
}

// Replies are fed in directly, so no event loop or application object is needed.
QTEST_APPLESS_MAIN(TstUpdataPro)
#include "tst_updata_pro.moc"
