// The upgrade tab's jobs without the window: time-outs, arming a download or a version
// query, stopping, and what the link must do after replies and transmissions.
#include <QtTest>

#include "bootloader_replies.h"
#include "test_support.h"
#include "ui/language_page.h"
#include "upgrade/download_file.h"
#include "upgrade/updata_pro.h"
#include "upgrade/upgrade_jobs.h"
#include "upgrade/upgrade_texts.h"

using testsupport::hex;

// Drives the upgrade engine with no port, window or clock, feeding it requests and reply frames as
// byte strings. A request struct goes to an arming function, which fills the shared UpdataPro and,
// for a download, the DownloadFile. After that, engine.callback gives the bytes to transmit,
// time_out_process counts the attempt, and the reply helper turns a frame into a list of link
// steps. That order matters, because a reply counts only when it answers the request last sent.
// Most tests come in pairs, a table of rows and a body that runs once for each row on a fresh
// engine.
Q_DECLARE_METATYPE(ArmResult)

namespace {

// Returns the path, or a null string when the file could not be written, so callers check
// isEmpty() before relying on it. The QFile closes when it goes out of scope, so the contents are
// on disk before anyone reads the path.
QString write_file(const QTemporaryDir &dir, const QString &name, const QByteArray &contents)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short write counts as a failure. Empty contents still succeed, since 0 bytes written
    // equals a size of 0, and that is how the tests get their empty file.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return {};
    return path;
}

// Gives a request that arms successfully when the path names a usable image; each test then
// changes just the fields it is about. The expected frames and times elsewhere rest on these
// defaults: address 1, 1024-byte packets and 9600 bit/s.
DownloadRequest request_for(const QString &path)
{
    DownloadRequest r;
    r.file_path = path;
    // The image is read here, before arming, as arm_download gets the bytes inside the request.
    // With an empty path the image stays as constructed, which is the case the "no file" row
    // needs.
    if (!path.isEmpty())
        r.image = read_firmware_image(path);
    r.address_text = "1";
    r.packet_len = 1024;
    r.connection_baud = 9600;
    r.port_open = true;
    return r;
}

// Steps as compact text, so that a whole sequence compares in one go.
QString describe(const QList<LinkStep> &steps)
{
    QStringList parts;
    for (const LinkStep &s : steps) {
        // There is no default branch, so a kind without its own case would add no text at all. A
        // new LinkStep kind needs a case here, or the comparisons will not notice it.
        switch (s.kind) {
        case LinkStep::reset_write_time: parts << "reset"; break;
        case LinkStep::restart_wait: parts << "wait"; break;
        case LinkStep::reopen_port: parts << "reopen " + s.baud; break;
        case LinkStep::post_baud: parts << "baud " + s.baud; break;
        // The first number is the download's status and the second the version query's, so
        // "statuses 5/4" reads as a download that is handshaking and a query that was stopped.
        case LinkStep::post_statuses: parts << QString("statuses %1/%2").arg(s.value).arg(s.value2); break;
        case LinkStep::clear_send_flag: parts << "stop"; break;
        case LinkStep::post_finish_time: parts << "finish"; break;
        case LinkStep::post_progress: parts << QString("progress %1").arg(s.value); break;
        }
    }
    // An empty list gives an empty string, which the tables use to say that a reply moved nothing.
    return parts.join(", ");
}

// Builds the expected list for a run of identical answers, for comparison with a slice of the
// collected steps.
QStringList times(int n, const QString &text)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << text;
    return list;
}

// Takes one received frame through both halves of reply handling: data_process updates the engine
// and its result goes to after_reply, which says what the link must do. The engine's fields can be
// checked right afterwards, as both work on the same object.
QList<LinkStep> reply(UpdataPro &engine, const QByteArray &frame)
{
    return after_reply(engine, engine.data_process(frame, frame.size()));
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase first, and calls a
// slot named with the suffix _data before the slot it belongs to. Tests share only the folder and
// the two images below; engines and loaders are local, so no test depends on the state another one
// left.
class TstUpgradeJobs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void timeouts_data();
    void timeouts();
    void address_data();
    void address();
    void refused_address_arms_nothing_data();
    void refused_address_arms_nothing();
    void nothing_to_send_data();
    void nothing_to_send();
    void armed_download();
    void continue_flag_data();
    void continue_flag();
    void speed_change_decision_data();
    void speed_change_decision();
    void speed_request_outlives_a_failed_attempt();
    void version_query_data();
    void version_query();
    void stops();
    void port_closed_on_tab_data();
    void port_closed_on_tab();
    void steps_after_reply_data();
    void steps_after_reply();
    void steps_after_transmission_data();
    void steps_after_transmission();
    void cycle_and_gap_data();
    void cycle_and_gap();
    void one_packet_download_with_speed_change();
    void whole_download_at_raised_speed();
    void same_resume_answer_ends_the_download();
    void query_answered_by_other_packets_ends_data();
    void query_answered_by_other_packets_ends();
    void download_takes_over_a_running_query();
    void quiet_before_the_handshake_data();
    void quiet_before_the_handshake();
    void line_quiet_before_the_first_handshake();
    void image_refusals_data();
    void image_refusals();

private:
    // Lives as long as the test object and removes its folder on destruction. Tests may add files
    // with fixed names such as empty.bin, and writing the same name again simply replaces it.
    QTemporaryDir dir_;
    // Path of the 3000-byte image: three packets at 1024 bytes, six at 512. Set once in
    // initTestCase and only read afterwards.
    QString image3000_;
    // Path of the image holding the single byte "Z" (5A), which makes a download of exactly one
    // packet.
    QString image1_;
};

void TstUpgradeJobs::initTestCase()
{
    QVERIFY(dir_.isValid());
    QByteArray bytes(3000, '\0');
    // The pattern repeats every 251 bytes, which does not divide the packet lengths, so packets
    // differ from each other. The second 1024-byte packet, for instance, starts with 1024 % 251 =
    // 20 instead of 0, and a wrong packet would show in a comparison.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    image3000_ = write_file(dir_, "fw3000.bin", bytes);
    image1_ = write_file(dir_, "fw1.bin", "Z");
    QVERIFY(!image3000_.isEmpty() && !image1_.isEmpty());
}

// The figures work out at ten bits a byte and 15 bytes around a packet's data. For 1024 bytes at
// 9600 bit/s that is 1039 * 10 / 9600 = 1.0823 s on the line, and twice that is 2.1646 s. A reply
// wait of 0 stands for the prompt bootloader in the direct call.
void TstUpgradeJobs::timeouts_data()
{
    QTest::addColumn<int>("packet_len");
    QTest::addColumn<int>("baud");
    QTest::addColumn<double>("reply_wait");
    QTest::addColumn<double>("download");
    QTest::addColumn<double>("handshake");
    QTest::addColumn<double>("query");
    // A prompt bootloader: twice the packet's line time, at least 0.5 s; 0.2 s for the
    // handshake, 0.5 s below 9600 bit/s.
    QTest::newRow("9600, 1024, prompt") << 1024 << 9600 << 0.0 << 2.1646 << 0.2 << 0.2;
    QTest::newRow("9600, 256, prompt") << 256 << 9600 << 0.0 << 0.5646 << 0.2 << 0.2;
    QTest::newRow("115200, 128, prompt") << 128 << 115200 << 0.0 << 0.5 << 0.2 << 0.2;
    // Here the query time rises above its 0.2 s floor: 1280 bits at 4800 bit/s take 0.2667 s. At
    // 9600 the same bits take 0.1333 s, so the floor applies in the rows above.
    QTest::newRow("4800, 128, prompt") << 128 << 4800 << 0.0 << 0.5958 << 0.5 << 0.2667;
    // Every wait holds the bootloader's time, besides the request and reply on the line.
    QTest::newRow("9600, 1024, 3 s") << 1024 << 9600 << 3.0 << 4.0990 << 3.1333 << 3.1333;
    // Download: 3 s plus 159 bytes on the line, 1590 / 115200 = 0.0138 s. Handshake and query: 3 s
    // plus 1280 / 115200 = 0.0111 s.
    QTest::newRow("115200, 128, 3 s") << 128 << 115200 << 3.0 << 3.0138 << 3.0111 << 3.0111;
    // The download time would be 0.2 + 10550 / 115200 = 0.2916 s, so the 0.5 s floor decides. The
    // handshake and query come to 0.2111 s, just above their own floor.
    QTest::newRow("115200, 1024, 0.2 s") << 1024 << 115200 << 0.2 << 0.5 << 0.2111 << 0.2111;
}

void TstUpgradeJobs::timeouts()
{
    QFETCH(int, packet_len);
    QFETCH(int, baud);
    QFETCH(double, reply_wait);
    QFETCH(double, download);
    QFETCH(double, handshake);
    QFETCH(double, query);
    const UpgradeTimeouts t = upgrade_timeouts(packet_len, baud, reply_wait);
    // The table holds four decimals, so half a unit of the last one is the tolerance. On failure
    // the message shows six decimals, enough to see how far off the value is.
    QVERIFY2(qAbs(t.download_timeout - download) < 5e-5, qPrintable(QString::number(t.download_timeout, 'f', 6)));
    QVERIFY2(qAbs(t.handshake_timeout - handshake) < 5e-5, qPrintable(QString::number(t.handshake_timeout, 'f', 6)));
    QVERIFY2(qAbs(t.check_ver_timeout - query) < 5e-5, qPrintable(QString::number(t.check_ver_timeout, 'f', 6)));
    QCOMPARE(t.ajust_baud_timeout, t.check_ver_timeout);

    // The download start arms them, with the engine's reply wait or the one asked for.
    UpdataPro engine;
    DownloadFile loader;
    DownloadRequest r = request_for(image3000_);
    r.packet_len = packet_len;
    r.connection_baud = baud;
    r.reply_wait = reply_wait;
    QCOMPARE(arm_download(engine, loader, r), ArmResult::armed);
    // A request with a reply wait of 0 does not arm the prompt times: the engine's own 3 s takes
    // its place. The rows with 0.0 therefore check one set of numbers above and another here.
    const UpgradeTimeouts armed = upgrade_timeouts(packet_len, baud, reply_wait > 0 ? reply_wait : 3.0);
    QCOMPARE(engine.download_timeout, armed.download_timeout);
    QCOMPARE(engine.handshake_timeout, armed.handshake_timeout);
    QCOMPARE(engine.check_ver_timeout, armed.check_ver_timeout);
    QCOMPARE(engine.ajust_baud_timeout, armed.ajust_baud_timeout);
    // A silent sensor is given up after the window's 20 s, however long each wait.
    QCOMPARE(engine.max_timeout, 100);
    QCOMPARE(engine.answer_limit, unanswered_start_limit(armed.handshake_timeout));
    // The limit is the smallest number of waits that fills 20 s, capped at 100. With 3.1333 s a
    // wait, 7 give 21.9 s and 6 only 18.8 s, so the limit is 7. The next line checks that one wait
    // fewer would fall short.
    QVERIFY(engine.answer_limit * armed.handshake_timeout >= 20.0);
    QVERIFY((engine.answer_limit - 1) * armed.handshake_timeout < 20.0 || engine.answer_limit == 100);
}

void TstUpgradeJobs::address_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");  // -1: refused
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("255") << "255" << 255;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("255 with a leading zero") << "0255" << 255;
    // The value decides, not the number of characters, so a limit on the text's length would
    // wrongly refuse this row.
    QTest::newRow("many leading zeros") << "0000000000001" << 1;
    QTest::newRow("256 with a leading zero") << "0256" << -1;
    // Twenty nines exceed even an unsigned 64-bit integer, so the parser has to refuse on overflow
    // and must not wrap round to some small address.
    QTest::newRow("long row of digits") << "99999999999999999999" << -1;
    QTest::newRow("256") << "256" << -1;
    QTest::newRow("abc") << "abc" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("blank") << " 5" << -1;
    QTest::newRow("fraction") << "1.5" << -1;
    QTest::newRow("hex") << "0x10" << -1;
    // Unicode classes this character as a decimal digit, so a check with QChar::isDigit would let
    // it through. Only the ASCII digits 0 to 9 make an address.
    QTest::newRow("full-width digit") << QString::fromUtf8(u8"１") << -1;
}

void TstUpgradeJobs::address()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    const auto parsed = parse_download_address(text);
    // The presence of a value is compared first; the value is read only when there is one, as
    // dereferencing an empty optional is undefined.
    QCOMPARE(parsed.has_value(), value >= 0);
    if (parsed)
        QCOMPARE(*parsed, value);
}

void TstUpgradeJobs::refused_address_arms_nothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("256") << "256";
    QTest::newRow("abc") << "abc";
    QTest::newRow("empty") << "";
}

// A bad address has to be found before anything is written, because a half-armed engine would mix
// the new request with the previous job. Stage and status are set to recognisable values, and the
// untouched fields are compared with those of a fresh engine.
void TstUpgradeJobs::refused_address_arms_nothing()
{
    QFETCH(QString, text);
    UpdataPro engine;
    engine.pack_type = 2;
    engine.downloadTip_sta = 4;
    DownloadFile loader;
    DownloadRequest r = request_for(image3000_);
    r.address_text = text;
    // A speed change is asked for as well, so that the checks below show the speed fields also
    // stay as they were when the address is refused.
    r.speed_change = true;
    r.speed_slider = 2;
    QCOMPARE(arm_download(engine, loader, r), ArmResult::bad_address);
    const UpdataPro fresh;
    QCOMPARE(engine.pack_type, 2);
    QCOMPARE(engine.downloadTip_sta, 4);
    QCOMPARE(engine.slave_adr, fresh.slave_adr);
    QCOMPARE(engine.baud_rate_val, fresh.baud_rate_val);
    QCOMPARE(engine.download_speed_flag, 0);
    QCOMPARE(engine.download_timeout, fresh.download_timeout);
    QVERIFY(loader.packet_data.isEmpty());

    // The version query goes through the same address rule. The engine is still in stage 2 from
    // above, and a refusal must not move it to the query stage.
    QueryRequest q;
    q.address_text = text;
    q.port_open = true;
    QCOMPARE(arm_version_query(engine, q), ArmResult::bad_address);
    QCOMPARE(engine.pack_type, 2);
    QCOMPARE(engine.check_ver_sta, 0);
}

void TstUpgradeJobs::nothing_to_send_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("port_open");
    // A column of this type needs the metatype declaration at the top; without it neither
    // addColumn nor QFETCH compiles for ArmResult.
    QTest::addColumn<ArmResult>("result");
    QTest::addColumn<int>("status");
    QTest::newRow("no file") << "" << true << ArmResult::no_file << 7;
    QTest::newRow("port closed") << "fw3000.bin" << false << ArmResult::port_closed << 9;
    // Three kinds of unusable file share one result and one status here. What tells them apart is
    // the image's problem and its text, which image_refusals covers.
    QTest::newRow("missing file") << "missing.bin" << true << ArmResult::file_unusable << 8;
    QTest::newRow("empty file") << "empty.bin" << true << ArmResult::file_unusable << 8;
    // The name "." resolves to the temporary folder itself, so this row offers a path that exists
    // but is no file.
    QTest::newRow("folder") << "." << true << ArmResult::file_unusable << 8;
}

void TstUpgradeJobs::nothing_to_send()
{
    QFETCH(QString, file);
    QFETCH(bool, port_open);
    QFETCH(ArmResult, result);
    QFETCH(int, status);
    QVERIFY(!write_file(dir_, "empty.bin", {}).isEmpty());
    UpdataPro engine;
    // These values differ from what arming would store (stage 1, 3 packets, a limit of 100), so
    // any write by a refused start shows up below.
    engine.pack_type = 0;
    engine.all_pack_num = 42;
    engine.max_timeout = 10;
    DownloadFile loader;
    // Stands for the packets of an earlier download. A refused start has to leave them, since they
    // decide whether a later start may continue.
    loader.save_filedata = {hex("01 02")};
    DownloadRequest r = request_for(file.isEmpty() ? QString() : dir_.filePath(file));
    r.port_open = port_open;
    QCOMPARE(arm_download(engine, loader, r), result);
    QCOMPARE(engine.downloadTip_sta, status);
    QCOMPARE(engine.pack_type, 0);
    QCOMPARE(engine.all_pack_num, 42);
    QCOMPARE(engine.max_timeout, 10);
    QCOMPARE(loader.save_filedata, QList<QByteArray>{hex("01 02")});
}

void TstUpgradeJobs::armed_download()
{
    UpdataPro engine;
    // The engine begins with the leftovers of a finished and failed job: a packet count, a success
    // flag, time-outs and an error code. Arming must clear each of them, or the new download would
    // start part of the way through or show the old error.
    engine.pack_type = 2;
    engine.send_signal_cnt = 5;
    engine.updat_success_flag = 1;
    engine.downlod_timeout_cnt = 9;
    engine.error_sta = 17;
    DownloadFile loader;
    DownloadRequest r = request_for(image3000_);
    r.address_text = "32";
    r.packet_len = 512;
    QCOMPARE(arm_download(engine, loader, r), ArmResult::armed);
    QCOMPARE(engine.slave_adr, 32);
    QCOMPARE(engine.onepackage_len, 512);
    QCOMPARE(engine.error_sta, 0);
    // 3000 / 512 = 5.86, rounded up to 6: five full packets and a last one of 440 bytes.
    QCOMPARE(engine.all_pack_num, 6);
    QCOMPARE(engine.pack_type, 1);
    QCOMPARE(engine.max_timeout, 100);
    QCOMPARE(engine.answer_limit, 7);  // 3.13 s each at 9600 bit/s: 7 fill the window's 20 s
    QCOMPARE(engine.send_signal_cnt, 0);
    QCOMPARE(engine.updat_success_flag, 0);
    QCOMPARE(engine.downloadTip_sta, 5);
    QCOMPARE(engine.downlod_timeout_cnt, 0);
    QCOMPARE(loader.packet_data.size(), 6);
    QCOMPARE(loader.image_path, image3000_);
    // The first request is the handshake for the file chosen now.
    QCOMPARE(engine.callback(loader.packet_data, loader.image_path, engine.carry_on_flag),
             replies::with_crc(hex("AD DA 00 1A 20 01 01 00 01") + QByteArray("fw3000.bin") + hex("02 00 00 06 00")));
}

// Continuing requires the option, an earlier start and the same packets. Changing the length, the
// address or the contents each resets the flag to 0, because the sensor would otherwise resume in
// the middle of a different series of packets.
void TstUpgradeJobs::continue_flag_data()
{
    QTest::addColumn<bool>("second_start");
    QTest::addColumn<bool>("carry_on");
    QTest::addColumn<int>("second_packet_len");
    QTest::addColumn<QString>("second_address");
    QTest::addColumn<bool>("other_file");
    QTest::addColumn<int>("flag");
    // The option is on but nothing was armed before, so there are no saved packets to match and
    // the flag stays 0.
    QTest::newRow("first start") << false << true << 1024 << "1" << false << 0;
    QTest::newRow("same image again") << true << true << 1024 << "1" << false << 1;
    QTest::newRow("same image, continue off") << true << false << 1024 << "1" << false << 0;
    QTest::newRow("packet length changed") << true << true << 256 << "1" << false << 0;
    QTest::newRow("address changed") << true << true << 1024 << "2" << false << 0;
    QTest::newRow("other contents") << true << true << 1024 << "1" << true << 0;
}

void TstUpgradeJobs::continue_flag()
{
    QFETCH(bool, second_start);
    QFETCH(bool, carry_on);
    QFETCH(int, second_packet_len);
    QFETCH(QString, second_address);
    QFETCH(bool, other_file);
    QFETCH(int, flag);
    UpdataPro engine;
    DownloadFile loader;
    DownloadRequest r = request_for(image3000_);
    r.carry_on = carry_on;
    QCOMPARE(arm_download(engine, loader, r), ArmResult::armed);
    if (second_start) {
        if (other_file)
            r = request_for(image1_);
        // Set again because the request may just have been replaced by a new one for the other
        // file, which would have lost the option.
        r.carry_on = carry_on;
        r.packet_len = second_packet_len;
        r.address_text = second_address;
        QCOMPARE(arm_download(engine, loader, r), ArmResult::armed);
    }
    QCOMPARE(engine.carry_on_flag, flag);
    // After any start the saved packets are those of this start, ready to be compared with the
    // next one. This holds when the flag is 0 as well.
    QCOMPARE(loader.save_filedata, loader.packet_data);
    const QByteArray handshake = engine.callback(loader.packet_data, loader.image_path, engine.carry_on_flag);
    // The continue flag is the last byte before the two check bytes, hence the third from the end.
    // The test reads it from the frame, so it covers what the sensor gets and not just the
    // engine's field.
    QCOMPARE(int(handshake.at(handshake.size() - 3)), flag);
}

void TstUpgradeJobs::speed_change_decision_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("slider");
    QTest::addColumn<bool>("box");
    QTest::addColumn<int>("change_flag_before");
    QTest::addColumn<int>("speed_flag");
    QTest::addColumn<int>("default_index");
    QTest::addColumn<int>("default_baud");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value");
    // Slider position 2 means table index 8 and 115200 bit/s, position 1 means index 6 and 57600.
    // The line's own speed is recorded as the default to go back to, here index 0 and 9600.
    QTest::newRow("9600 to high") << 9600 << 2 << true << 0 << 1 << 0 << 9600 << 8 << 115200;
    // Wanting 57600 on a line at 115200 asks for no change, though the wanted speed is still
    // stored. On an unchanged line only a faster speed sets the flag.
    QTest::newRow("115200, middle: already faster") << 115200 << 1 << true << 0 << 0 << 8 << 115200 << 6 << 57600;
    // A speed outside the table is recorded with index 0, the same index as 9600. The value beside
    // it keeps the true 4800, so the index alone does not tell what to restore.
    QTest::newRow("speed not in table") << 4800 << 1 << true << 0 << 1 << 0 << 4800 << 6 << 57600;
    // With the box off nothing is recorded: 1 and 9600 are what the engine starts with, as in the
    // changed-line rows below. A recorded 9600 would have had index 0.
    QTest::newRow("box off") << 9600 << -1 << false << 0 << 0 << 1 << 9600 << 0 << 0;
    // A line left at a changed speed: the recorded default stays, any difference asks again.
    QTest::newRow("changed line, other speed") << 57600 << 2 << true << 1 << 1 << 1 << 9600 << 8 << 115200;
    QTest::newRow("changed line, same speed") << 115200 << 2 << true << 1 << 0 << 1 << 9600 << 8 << 115200;
}

void TstUpgradeJobs::speed_change_decision()
{
    QFETCH(int, baud);
    QFETCH(int, slider);
    QFETCH(bool, box);
    QFETCH(int, change_flag_before);
    QFETCH(int, speed_flag);
    QFETCH(int, default_index);
    QFETCH(int, default_baud);
    QFETCH(int, index);
    QFETCH(int, value);
    UpdataPro engine;
    // Set to 1, this tells arming that the line still runs at a speed from an earlier change. The
    // current speed must then not be recorded as the default, or the original one would be lost.
    engine.baud_change_flag = change_flag_before;
    DownloadFile loader;
    DownloadRequest r = request_for(image3000_);
    r.connection_baud = baud;
    r.speed_slider = slider;
    r.speed_change = box;
    QCOMPARE(arm_download(engine, loader, r), ArmResult::armed);
    QCOMPARE(engine.download_speed_flag, speed_flag);
    QCOMPARE(engine.default_baud_set, default_index);
    QCOMPARE(engine.default_baud_set2, default_baud);
    QCOMPARE(engine.baud_rate_val, index);
    QCOMPARE(engine.baud_rate_val2, value);
    // Arming decides and records but does not touch this flag; it changes when the port is really
    // reopened at another speed.
    QCOMPARE(engine.baud_change_flag, change_flag_before);
}

void TstUpgradeJobs::speed_request_outlives_a_failed_attempt()
{
    UpdataPro engine;
    DownloadFile loader;
    DownloadRequest r = request_for(image3000_);
    r.speed_change = true;
    r.speed_slider = 2;
    QCOMPARE(arm_download(engine, loader, r), ArmResult::armed);
    QCOMPARE(engine.download_speed_flag, 1);
    stop_download(engine);
    // The second start has the box off and no slider position, yet the flag and index 8 from the
    // first start remain. Stopping does not withdraw the request; the flag falls when a download
    // runs to its end, as the whole-download tests show.
    r.speed_change = false;
    r.speed_slider = -1;
    QCOMPARE(arm_download(engine, loader, r), ArmResult::armed);
    QCOMPARE(engine.download_speed_flag, 1);
    QCOMPARE(engine.baud_rate_val, 8);
}

void TstUpgradeJobs::version_query_data()
{
    QTest::addColumn<bool>("port_open");
    QTest::addColumn<bool>("download_running");
    QTest::addColumn<ArmResult>("result");
    QTest::addColumn<int>("pack_type");
    QTest::addColumn<int>("query_status");
    QTest::newRow("idle, port open") << true << false << ArmResult::armed << 0 << 2;
    QTest::newRow("port closed") << false << false << ArmResult::port_closed << 2 << 1;
    // A running download turns the query away without changing the query status, which stays 0,
    // whereas a closed port sets it to 1. Either way stage 2 is left alone.
    QTest::newRow("download running") << true << true << ArmResult::busy << 2 << 0;
}

void TstUpgradeJobs::version_query()
{
    QFETCH(bool, port_open);
    QFETCH(bool, download_running);
    QFETCH(ArmResult, result);
    QFETCH(int, pack_type);
    QFETCH(int, query_status);
    UpdataPro engine;
    engine.pack_type = 2;
    engine.downlod_timeout_cnt = 6;
    engine.max_timeout = 10;
    QueryRequest q;
    q.address_text = "9";
    q.port_open = port_open;
    q.download_running = download_running;
    q.connection_baud = 115200;
    QCOMPARE(arm_version_query(engine, q), result);
    QCOMPARE(engine.pack_type, pack_type);
    QCOMPARE(engine.check_ver_sta, query_status);
    if (result == ArmResult::armed) {
        QCOMPARE(engine.slave_adr, 9);
        // A silent sensor is given up after the window's 20 s: 7 queries 3.01 s apart.
        QCOMPARE(engine.max_timeout, 7);
        QCOMPARE(engine.answer_limit, 7);
        QCOMPARE(engine.downlod_timeout_cnt, 0);
        QCOMPARE(engine.check_ver_timeout, upgrade_timeouts(1024, 115200, 3.0).check_ver_timeout);
        // With no packets and no name the engine still has a full request to send, as the query
        // needs only the address. Seven bytes and two check bytes give the length 00 09; the 09
        // after it is address 9.
        QCOMPARE(engine.callback({}, {}, 0), replies::with_crc(hex("AD DA 00 09 09 01 04")));
    } else {
        // A refused query leaves the engine's initial address 1 and the old time-out count of 6,
        // so a job in progress is not disturbed.
        QCOMPARE(engine.slave_adr, 1);
        QCOMPARE(engine.downlod_timeout_cnt, 6);
    }
}

// Stopping a job only sets its status to 4; it resets no progress. Clearing is left to the next
// arming, which armed_download checks.
void TstUpgradeJobs::stops()
{
    UpdataPro engine;
    engine.pack_type = 2;
    engine.downloadTip_sta = 1;
    engine.send_signal_cnt = 3;
    stop_download(engine);
    QCOMPARE(engine.downloadTip_sta, 4);
    QCOMPARE(engine.pack_type, 2);  // the stage and counters stay
    QCOMPARE(engine.send_signal_cnt, 3);

    engine.check_ver_sta = 2;
    stop_version_query(engine);
    QCOMPARE(engine.check_ver_sta, 4);
}

void TstUpgradeJobs::port_closed_on_tab_data()
{
    QTest::addColumn<int>("download_before");
    QTest::addColumn<int>("query_before");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<int>("download_after");
    QTest::addColumn<int>("query_after");
    // Only a job in full progress is stopped when the port closes: data transfer (download status
    // 1) or a waiting query (query status 2). The return value says whether anything was stopped.
    QTest::newRow("data transfer") << 1 << 0 << true << 4 << 0;
    QTest::newRow("query") << 0 << 2 << true << 0 << 4;
    QTest::newRow("handshaking stays armed") << 5 << 0 << false << 5 << 0;
    // The query status 5 means a version was already received, so there is no query left to stop.
    // The speed change itself reopens the port, so a closing at that stage must not end the
    // download.
    QTest::newRow("changing speed stays armed") << 10 << 5 << false << 10 << 5;
}

void TstUpgradeJobs::port_closed_on_tab()
{
    QFETCH(int, download_before);
    QFETCH(int, query_before);
    QFETCH(bool, stopped);
    QFETCH(int, download_after);
    QFETCH(int, query_after);
    UpdataPro engine;
    engine.downloadTip_sta = download_before;
    engine.check_ver_sta = query_before;
    QCOMPARE(port_closed_on_upgrade_tab(engine), stopped);
    QCOMPARE(engine.downloadTip_sta, download_after);
    QCOMPARE(engine.check_ver_sta, query_after);
}

void TstUpgradeJobs::steps_after_reply_data()
{
    QTest::addColumn<int>("pack_type");
    QTest::addColumn<int>("sent");   // send_signal_cnt
    QTest::addColumn<int>("total");  // all_pack_num
    QTest::addColumn<int>("change_flag");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("change_flag_after");
    // Only four bytes of a frame announced as 16 long: no packet yet, so nothing moves and nothing
    // is counted as dropped.
    QTest::newRow("no packet") << 2 << 0 << 3 << 1 << hex("AD DA 00 10") << "" << 1;
    // The download status reads 0 because the engine is set up by hand here and not by
    // arm_download, which would have made it 5.
    QTest::newRow("handshake accepted, no speed change")
        << 1 << 0 << 3 << 0 << replies::handshake(0) << "reset, statuses 0/0, progress 0" << 0;
    // 28 packets were acknowledged before this one, so the reply brings the count to 29 of 100 and
    // the progress to 29.
    QTest::newRow("packet 29 of 100 accepted")
        << 2 << 28 << 100 << 0 << replies::data(29, 100, 0) << "reset, statuses 1/0, progress 29" << 0;
    // The port is reopened before the new speed is shown, and the change flag goes to 1 so that
    // the last packet knows it has a speed to restore.
    QTest::newRow("raised speed granted") << 5 << 0 << 3 << 0 << replies::speed_by_index(8)
                                          << "reset, reopen 115200, baud 115200, statuses 11/0, progress 0" << 1;
    // The default speed comes back last, after stop and finish, because the acknowledgement still
    // arrives at the raised speed. The body below sets that default to 19200, and the change flag
    // returns to 0.
    QTest::newRow("last packet, changed speed") << 2 << 2 << 3 << 1 << replies::data(3, 3, 0)
                                                << "reset, statuses 2/0, stop, finish, progress 100, reopen 19200, "
                                                   "baud 19200"
                                                << 0;
    QTest::newRow("last packet, default speed")
        << 2 << 2 << 3 << 0 << replies::data(3, 3, 0) << "reset, statuses 2/0, stop, finish, progress 100" << 0;
    // A refused packet is not counted. One of three stays acknowledged, so the progress remains at
    // 33 and the same packet goes out next.
    QTest::newRow("write error: the packet again")
        << 2 << 1 << 3 << 0 << replies::data(2, 3, 9) << "reset, statuses 1/0, progress 33" << 0;
    // Replies that answer no request waiting: nothing moves, nothing is shown.
    QTest::newRow("empty image: nothing was sent") << 2 << 0 << 0 << 0 << replies::data(1, 0, 9) << "" << 0;
    QTest::newRow("another packet's acknowledgement") << 2 << 1 << 3 << 0 << replies::data(1, 3, 0) << "" << 0;
    QTest::newRow("handshake reply in the data stage") << 2 << 1 << 3 << 0 << replies::handshake(0) << "" << 0;
    QTest::newRow("speed reply in the data stage") << 2 << 1 << 3 << 0 << replies::speed_by_index(8) << "" << 0;
    QTest::newRow("acknowledgement in the handshake stage") << 1 << 0 << 3 << 0 << replies::data(1, 3, 0) << "" << 0;
    QTest::newRow("version reply") << 0 << 0 << 3 << 0 << replies::version("V1") << "reset, statuses 0/5, stop" << 0;
    QTest::newRow("stray reply during query") << 0 << 0 << 3 << 0 << replies::handshake(1) << "" << 0;
}

void TstUpgradeJobs::steps_after_reply()
{
    QFETCH(int, pack_type);
    QFETCH(int, sent);
    QFETCH(int, total);
    QFETCH(int, change_flag);
    QFETCH(QByteArray, frame);
    QFETCH(QString, steps);
    QFETCH(int, change_flag_after);
    UpdataPro engine;
    engine.pack_type = pack_type;
    engine.send_signal_cnt = sent;
    engine.all_pack_num = total;
    engine.baud_change_flag = change_flag;
    engine.download_speed_flag = 1;
    engine.default_baud_set2 = 19200;
    // The query status follows the stage: waiting (2) in the version query, otherwise 0. This is
    // why the second status number is 0 in the download rows.
    engine.check_ver_sta = pack_type == 0 ? 2 : 0;
    // Without a wanted speed change an accepted handshake leads straight to the data stage. With
    // the flag left at 1 it would lead to the speed stage and show no progress.
    if (pack_type == 1)
        engine.download_speed_flag = 0;
    // The request of the stage goes out first.
    DownloadFile loader;
    // One full 1024-byte packet for each one announced, so the packet that callback sends belongs
    // to the row's position. A total of 0 gives no packets, and then there is no request a reply
    // could answer.
    loader.cut(QByteArray(total * 1024, '\x33'), "fw.bin", 1024, 1);
    engine.callback(loader.packet_data, loader.image_path, 0);
    QCOMPARE(describe(reply(engine, frame)), steps);
    QCOMPARE(engine.baud_change_flag, change_flag_after);
    // The wanted speed change is done with once the last packet is acknowledged, and the handshake
    // rows start without one. In all other rows the flag must survive the reply.
    QCOMPARE(engine.download_speed_flag, steps.contains("progress 100") || pack_type == 1 ? 0 : 1);
    // A complete packet that leads to no step is counted as dropped. The four-byte fragment is no
    // packet and is left out by its size.
    QCOMPARE(engine.dropped_replies, steps.isEmpty() && frame.size() > 4 ? 1 : 0);
}

void TstUpgradeJobs::steps_after_transmission_data()
{
    QTest::addColumn<int>("pack_type");
    QTest::addColumn<int>("expired");
    QTest::addColumn<QString>("steps");
    QTest::newRow("no expiry") << 2 << 0 << "";
    // Only the data stage adds "finish", the step that closes the download's time display; a
    // handshake or query that gives up has none.
    QTest::newRow("data stage") << 2 << 1 << "stop, statuses 3/0, finish";
    QTest::newRow("handshake") << 1 << 1 << "stop, statuses 3/0";
    QTest::newRow("version query") << 0 << 1 << "stop, statuses 3/0";
}

void TstUpgradeJobs::steps_after_transmission()
{
    QFETCH(int, pack_type);
    QFETCH(int, expired);
    QFETCH(QString, steps);
    UpdataPro engine;
    engine.pack_type = pack_type;
    // The expiry is passed in by hand and the failed status is set beforehand, so this covers only
    // the choice of steps and not the counting.
    engine.downloadTip_sta = 3;
    QCOMPARE(describe(after_transmission(engine, expired)), steps);
}

void TstUpgradeJobs::cycle_and_gap_data()
{
    QTest::addColumn<int>("pack_type");
    QTest::addColumn<double>("cycle");
    QTest::addColumn<double>("gap");
    QTest::newRow("data") << 2 << 2.5 << 0.01;
    QTest::newRow("handshake") << 1 << 0.3 << 0.01;
    QTest::newRow("speed change") << 5 << 0.4 << 0.01;
    QTest::newRow("version query") << 0 << 0.25 << 0.1;
    // For a stage with no time-out of its own the function returns the cycle passed in, here the
    // 7.0 that the body gives it.
    QTest::newRow("other stage keeps the cycle") << 3 << 7.0 << 0.01;
}

void TstUpgradeJobs::cycle_and_gap()
{
    QFETCH(int, pack_type);
    QFETCH(double, cycle);
    QFETCH(double, gap);
    UpdataPro engine;
    engine.pack_type = pack_type;
    // Four different values, so that a stage reading another stage's time-out would be caught.
    engine.download_timeout = 2.5;
    engine.handshake_timeout = 0.3;
    engine.ajust_baud_timeout = 0.4;
    engine.check_ver_timeout = 0.25;
    QCOMPARE(upgrade_command_cycle(engine, 7.0), cycle);
    QCOMPARE(upgrade_silence_gap(engine), gap);
}

// Connection at 9600, speed change to High, an image of one packet: the speed request
// carries the default speed, statuses 12 then 13, and the packet goes at 9600.
void TstUpgradeJobs::one_packet_download_with_speed_change()
{
    UpdataPro engine;
    DownloadFile loader;
    DownloadRequest r = request_for(image1_);
    r.speed_change = true;
    r.speed_slider = 2;
    QCOMPARE(arm_download(engine, loader, r), ArmResult::armed);
    QCOMPARE(engine.all_pack_num, 1);
    QVERIFY(!engine.callback(loader.packet_data, loader.image_path, engine.carry_on_flag).isEmpty());
    QCOMPARE(engine.time_out_process(), 0);
    // No progress yet: the speed request comes between the handshake and the data, and the
    // progress is first shown after it.
    QCOMPARE(describe(reply(engine, replies::handshake(0))), QString("reset, statuses 5/0"));
    QCOMPARE(engine.pack_type, 5);

    QCOMPARE(engine.callback(loader.packet_data, loader.image_path, engine.carry_on_flag),
             hex("AD DA 00 0B 01 01 05 00 00 0A 02"));
    QCOMPARE(engine.downloadTip_sta, 12);
    QCOMPARE(engine.time_out_process(), 0);
    // The port is reopened even though the speed stays at 9600. The change flag is still 0 at the
    // end, so no speed is restored after the last packet.
    QCOMPARE(describe(reply(engine, replies::speed_by_index(0))),
             QString("reset, reopen 9600, baud 9600, statuses 13/0, progress 0"));

    QCOMPARE(engine.callback(loader.packet_data, loader.image_path, engine.carry_on_flag),
             replies::with_crc(hex("AD DA 00 10 01 01 02 00 01 00 01 00 01 5A")));
    QCOMPARE(engine.time_out_process(), 0);
    QCOMPARE(describe(reply(engine, replies::data(1, 1, 0))),
             QString("reset, statuses 2/0, stop, finish, progress 100"));
    QCOMPARE(engine.download_speed_flag, 0);
    QCOMPARE(engine.baud_change_flag, 0);
}

// A three-packet image at a raised speed: the speed is restored only after the last
// packet's acknowledgement, and status 2 comes only with it.
void TstUpgradeJobs::whole_download_at_raised_speed()
{
    UpdataPro engine;
    DownloadFile loader;
    DownloadRequest r = request_for(image3000_);
    r.speed_change = true;
    r.speed_slider = 1;
    QCOMPARE(arm_download(engine, loader, r), ArmResult::armed);
    QStringList seen;
    // One transmission as the link makes it: build the request, then count the attempt. The count
    // must stay below the limit each time, or the job would be given up in the middle of the test.
    const auto transmit = [&] {
        const QByteArray request = engine.callback(loader.packet_data, loader.image_path, engine.carry_on_flag);
        QVERIFY(!request.isEmpty());
        QCOMPARE(engine.time_out_process(), 0);
    };
    transmit();
    seen << describe(reply(engine, replies::handshake(0)));
    // The speed is first asked for by table index. As no reply is fed in, the next call sends the
    // request again in its other form, with the speed as a value.
    transmit();  // index form, no answer
    transmit();  // value form
    // The value form counts in hundreds of bit/s: 576 means 57600, the speed of slider position 1.
    seen << describe(reply(engine, replies::speed_by_value(576)));
    for (int k = 1; k <= 3; ++k) {
        transmit();
        seen << describe(reply(engine, replies::data(k, 3, 0)));
    }
    // Progress is cut off, not rounded: 1 of 3 gives 33 and 2 of 3 gives 66. Between the speed
    // reply and the final step the port is not reopened.
    QCOMPARE(seen,
             QStringList({"reset, statuses 5/0", "reset, reopen 57600, baud 57600, statuses 11/0, progress 0",
                          "reset, statuses 1/0, progress 33", "reset, statuses 1/0, progress 66",
                          "reset, statuses 2/0, stop, finish, progress 100, reopen 9600, baud 9600"}));
    QCOMPARE(engine.baud_change_flag, 0);
    QCOMPARE(engine.download_speed_flag, 0);
}

// A sensor that answers every packet with status 5 naming the packet just sent would
// keep the download going for ever; the tenth such answer in a row ends it as failed.
void TstUpgradeJobs::same_resume_answer_ends_the_download()
{
    UpdataPro engine;
    DownloadFile loader;
    QCOMPARE(arm_download(engine, loader, request_for(image3000_)), ArmResult::armed);
    engine.callback(loader.packet_data, loader.image_path, 0);
    reply(engine, replies::handshake(0));
    engine.callback(loader.packet_data, loader.image_path, 0);
    reply(engine, replies::data(1, 3, 0));  // packet 1 taken; an answer between resets the row
    QStringList seen;
    for (int answer = 1; answer <= UpdataPro::kResumeRepeatLimit; ++answer) {
        // Index 1 is the second packet, the one the sensor keeps naming. The loader holds packets
        // without their check bytes, so they are added for the comparison.
        QCOMPARE(engine.callback(loader.packet_data, loader.image_path, 0),
                 replies::with_crc(loader.packet_data.at(1)));
        QCOMPARE(engine.time_out_process(), 0);
        seen << describe(reply(engine, replies::data(2, 3, 5)));
    }
    // The first nine answers just repeat the packet, and the progress stays at one of three.
    QCOMPARE(seen.mid(0, 9), times(9, "reset, statuses 1/0, progress 33"));
    QCOMPARE(seen.last(), QString("reset, statuses 3/0, stop, finish"));
    QCOMPARE(engine.downloadTip_sta, int(download_status::failed));
    QCOMPARE(engine.error_sta, 5);
    QCOMPARE(download_status_line(engine.downloadTip_sta, engine.error_sta, English),
             QString("Download failed   status code: 5  package num or package length error"));
    QCOMPARE(download_status_line(engine.downloadTip_sta, engine.error_sta, Chinese),
             QString::fromUtf8(u8"下载失败   状态码：5  包号或包长度错误"));

    // A sensor that takes packet 1 and then asks for it again moves on between: no end there.
    QCOMPARE(arm_download(engine, loader, request_for(image3000_)), ArmResult::armed);
    engine.callback(loader.packet_data, loader.image_path, 0);
    reply(engine, replies::handshake(0));
    for (int answer = 1; answer <= 3 * UpdataPro::kResumeRepeatLimit; ++answer) {
        engine.callback(loader.packet_data, loader.image_path, 0);
        // The sensor alternates: it takes packet 1 while the count is 0, then asks for packet 1
        // again, which puts the count back to 0. Thirty answers bring 15 resume requests, more
        // than the limit of 10, but never two in a row.
        reply(engine, engine.send_signal_cnt == 0 ? replies::data(1, 3, 0) : replies::data(1, 3, 5));
    }
    QCOMPARE(engine.downloadTip_sta, int(download_status::downloading));
}

void TstUpgradeJobs::query_answered_by_other_packets_ends_data()
{
    QTest::addColumn<QByteArray>("stray");
    // In the download stages these three would be valid replies: one opens the data stage, one
    // acknowledges a packet and one moves the position. The query has to ignore them all.
    QTest::newRow("accepted handshake") << replies::handshake(0);
    QTest::newRow("data reply") << replies::data(1, 3, 0);
    QTest::newRow("resume answer") << replies::data(2, 3, 5);
}

// The version query ends when the sensor answers each query with another packet: such a
// packet is no answer, moves nothing, and the query says so when it gives up.
void TstUpgradeJobs::query_answered_by_other_packets_ends()
{
    QFETCH(QByteArray, stray);
    UpdataPro engine;
    // Matches the total named in the data replies, so those are refused for answering no request
    // and not for a wrong packet count.
    engine.all_pack_num = 3;
    QueryRequest q;
    q.address_text = "1";
    q.port_open = true;
    // Overrides the number of queries that would otherwise follow from the window's 20 s, which
    // makes the loop's end known in advance.
    q.tries = 20;
    QCOMPARE(arm_version_query(engine, q), ArmResult::armed);
    const QByteArray query = replies::with_crc(hex("AD DA 00 09 01 01 04"));
    QStringList seen;
    for (int sent = 1; sent <= 20; ++sent) {
        QCOMPARE(engine.callback({}, {}, 0), query);  // always the version query
        const int expired = engine.time_out_process();
        // The limit is reached on sending, so the twentieth query expires before any reply to it
        // is read. That leaves 19 stray replies, the number checked below.
        QCOMPARE(expired, sent == 20 ? 1 : 0);
        if (expired)
            seen << describe(after_transmission(engine, expired));
        else
            seen << describe(reply(engine, stray));
    }
    QCOMPARE(seen.mid(0, 19), times(19, ""));
    QCOMPARE(seen.last(), QString("stop, statuses 0/3"));
    QCOMPARE(engine.check_ver_sta, int(query_status::failed));
    QCOMPARE(engine.query_strays, 19);
    QCOMPARE(engine.pack_type, int(upgrade_stage::version_query));
    // The last argument picks the wording: with strays counted, the label says the sensor did send
    // something, which points to a different cause than silence.
    QCOMPARE(version_label_text(engine.check_ver_sta, {}, English, engine.query_strays > 0),
             QString("Failed to get software version: the sensor sent only other packets"));
    // A version reply in time ends it as received, on the normal road.
    QCOMPARE(arm_version_query(engine, q), ArmResult::armed);
    // Arming clears the stray count; otherwise the next failure would blame packets that came
    // during this one.
    QCOMPARE(engine.query_strays, 0);
    engine.callback({}, {}, 0);
    reply(engine, stray);
    QCOMPARE(describe(reply(engine, replies::version("V9"))), QString("reset, statuses 0/5, stop"));
}

void TstUpgradeJobs::download_takes_over_a_running_query()
{
    UpdataPro engine;
    DownloadFile loader;
    QueryRequest q;
    q.address_text = "1";
    q.port_open = true;
    QCOMPARE(arm_version_query(engine, q), ArmResult::armed);
    // Unlike a version query during a download, which is refused as busy, a download may start
    // over a running query and marks it as stopped.
    QCOMPARE(arm_download(engine, loader, request_for(image3000_)), ArmResult::armed);
    QCOMPARE(engine.check_ver_sta, int(query_status::stopped));
    // The handshake reply is the download's, not a stray of the query.
    engine.callback(loader.packet_data, loader.image_path, 0);
    // The 5 is the download handshaking and the 4 the stopped query. With no speed change wanted,
    // the reply leads straight to the data stage.
    QCOMPARE(describe(reply(engine, replies::handshake(0))), QString("reset, statuses 5/4, progress 0"));
    QCOMPARE(engine.pack_type, int(upgrade_stage::data));
}

void TstUpgradeJobs::quiet_before_the_handshake_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("awaiting");        // requests of the engine's last job still unanswered
    QTest::addColumn<double>("sent_before");  // seconds since its last request
    QTest::addColumn<bool>("earlier_run");    // another run's request may still be answered
    QTest::addColumn<double>("quiet");
    // Nothing outstanding: the bytes already on their way (an adapter's 16 ms and the
    // longest reply's line time).
    QTest::newRow("fresh, 115200") << 115200 << 0 << 0.0 << false << 0.016 + 640.0 / 115200;
    QTest::newRow("fresh, 9600") << 9600 << 0 << 0.0 << false << 0.016 + 640.0 / 9600;
    // A request still unanswered: as long as its answer may take (a full packet's wait).
    QTest::newRow("last job's request 1 s ago") << 9600 << 1 << 1.0 << false << 4.0990 - 1.0;
    // After 10 s the remaining time would be negative, so the short quiet for bytes already under
    // way is the lower bound.
    QTest::newRow("last job's request long ago") << 9600 << 1 << 10.0 << false << 0.016 + 640.0 / 9600;
    // The engine knows of no open request here and has no sending time to subtract from, so the
    // full 4.0990 s applies.
    QTest::newRow("an interrupted run") << 9600 << 0 << 0.0 << true << 4.0990;
}

void TstUpgradeJobs::quiet_before_the_handshake()
{
    QFETCH(int, baud);
    QFETCH(int, awaiting);
    QFETCH(double, sent_before);
    QFETCH(bool, earlier_run);
    QFETCH(double, quiet);
    UpdataPro engine;
    engine.awaiting_replies = awaiting;
    // Request times and the request's "now" are seconds on the same clock. Only their difference
    // matters, so 100.0 is an arbitrary present.
    engine.last_request_at = 100.0 - sent_before;
    DownloadFile loader;
    DownloadRequest r = request_for(image3000_);
    r.connection_baud = baud;
    r.now = 100.0;
    r.earlier_run_may_answer = earlier_run;
    QCOMPARE(arm_download(engine, loader, r), ArmResult::armed);
    QVERIFY2(qAbs(engine.quiet_before_handshake - quiet) < 5e-5,
             qPrintable(QString::number(engine.quiet_before_handshake, 'f', 6)));
    QCOMPARE(engine.awaiting_replies, 0);  // what the last job left is covered by the quiet
}

// The first cycle drops what waits and holds the handshake back; packets that keep coming
// hold it back further, readings (no packet) do not, and a babble of packets at most three
// quiet times; later handshakes go without a wait.
void TstUpgradeJobs::line_quiet_before_the_first_handshake()
{
    UpdataPro engine;
    DownloadFile loader;
    DownloadRequest r = request_for(image3000_);
    // Arming happens at 50 and the first cycle at 100. The due time below is 100 + q, so the quiet
    // runs from the first cycle and not from the moment of arming.
    r.now = 50.0;
    r.earlier_run_may_answer = true;
    QCOMPARE(arm_download(engine, loader, r), ArmResult::armed);
    const double q = engine.quiet_before_handshake;
    QVERIFY(q > engine.reply_wait);

    QuietStep step = quiet_before_request(engine, 100.0);
    QVERIFY(!step.send);
    // Waiting input is dropped once, in the first cycle only. Later cycles must keep what arrives,
    // since late packets are what extends the wait.
    QVERIFY(step.clear_input);
    QCOMPARE(step.due, 100.0 + q);
    step = quiet_before_request(engine, 100.0 + q / 2);
    QVERIFY(!step.send);
    QVERIFY(!step.clear_input);
    // A late reply of the earlier run comes (the link notes when), and is no answer.
    QCOMPARE(describe(reply(engine, replies::data(7, 9, 0))), QString());
    // The test sets the time itself, as the engine does not read a clock when it processes a
    // frame. Without this line the packet would not lengthen the wait.
    engine.last_reply_at = 100.0 + q / 2;
    step = quiet_before_request(engine, 100.0 + q);
    QVERIFY(!step.send);
    // The quiet starts again from the late packet. With q = 4.099 the packet comes at 102.05 and
    // the handshake is due at 106.15 instead of 104.10.
    QCOMPARE(step.due, 100.0 + q / 2 + q);
    // Packets that never stop: the handshake goes after three quiet times.
    engine.last_reply_at = 100.0 + 2.9 * q;
    // Counted from this packet, the due time would be 100 + 3.9 q; the cap brings it back to 100 +
    // 3 q.
    QCOMPARE(quiet_before_request(engine, 100.0 + 2.9 * q).due, 100.0 + 3 * q);
    // Goes back to the single late packet, to check the ordinary end of the wait: exactly one
    // quiet time after it the handshake may go.
    engine.last_reply_at = 100.0 + q / 2;
    step = quiet_before_request(engine, 100.0 + q / 2 + q);
    QVERIFY(step.send);
    QVERIFY(!engine.callback(loader.packet_data, loader.image_path, 0).isEmpty());
    // A packet has arrived at this very moment, yet the next request goes out at once. The wait
    // belongs to the first handshake and ends when that is sent.
    engine.last_reply_at = 100.0 + q / 2 + q;
    QVERIFY(quiet_before_request(engine, 100.0 + q / 2 + q + 0.001).send);
    // The late acknowledgement of packet 7 of 9 was dropped and counted, and it did not move the
    // new download's packet count.
    QCOMPARE(engine.dropped_replies, 1);
    QCOMPARE(engine.send_signal_cnt, 0);
}

void TstUpgradeJobs::image_refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    QTest::newRow("missing") << "missing.bin" << int(ImageProblem::missing) << QString::fromUtf8(u8"文件不存在")
                             << "File not found";
    QTest::newRow("folder") << "." << int(ImageProblem::folder) << QString::fromUtf8(u8"所选的是文件夹，不是文件")
                            << "That is a folder, not a file";
#ifdef Q_OS_UNIX
    // Unix only, as the body creates the FIFO with mkfifo and the next row needs /dev/zero.
    // Opening a FIFO waits for a writer, and the device never reaches an end, so neither can be
    // judged by reading it.
    QTest::newRow("FIFO") << "fifo" << int(ImageProblem::not_a_file)
                          << QString::fromUtf8(u8"不是普通文件（是FIFO或设备）")
                          << "Not a regular file (a FIFO or a device)";
    QTest::newRow("device") << "/dev/zero" << int(ImageProblem::not_a_file)
                            << QString::fromUtf8(u8"不是普通文件（是FIFO或设备）")
                            << "Not a regular file (a FIFO or a device)";
#endif
    QTest::newRow("one byte over the largest")
        << "large.bin" << int(ImageProblem::too_large) << QString::fromUtf8(u8"文件过大：最多8388480字节")
        << "File too large: at most 8388480 bytes";
    QTest::newRow("empty") << "empty.bin" << int(ImageProblem::empty) << QString::fromUtf8(u8"文件为空")
                           << "The file is empty";
    // The upper bound itself is allowed, so together with the row that is one byte larger this
    // pins down the limit exactly.
    QTest::newRow("the largest") << "largest.bin" << int(ImageProblem::none) << QString() << QString();
}

// A file that holds no image is refused without being opened where opening could hang or
// never end, and says why in both languages; nothing is armed.
void TstUpgradeJobs::image_refusals()
{
    QFETCH(QString, name);
    QFETCH(int, problem);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    QVERIFY(!write_file(dir_, "empty.bin", {}).isEmpty());
    QFile large(dir_.filePath("large.bin"));
    // Resizing sets the length without writing the data, so the two files of about 8 MB cost
    // little even though they are made again for each row.
    QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(kMaxImageBytes + 1));  // sparse
    large.close();
    QFile largest(dir_.filePath("largest.bin"));
    QVERIFY(largest.open(QIODevice::WriteOnly) && largest.resize(kMaxImageBytes));
    largest.close();
    const QString fifo = dir_.filePath("fifo");
    // Created only for its own row, and only once, since mkfifo fails when the name already
    // exists.
    if (name == "fifo" && !QFileInfo::exists(fifo))
        QCOMPARE(QProcess::execute("mkfifo", {fifo}), 0);

    // An absolute name such as /dev/zero is used as it is; the others lie in the temporary folder.
    const QString path = name.startsWith('/') ? name : dir_.filePath(name);
    const FirmwareImage image = read_firmware_image(path);
    QCOMPARE(int(image.problem), problem);
    QCOMPARE(image_problem_text(image, Chinese), chinese);
    QCOMPARE(image_problem_text(image, English), english);
    UpdataPro engine;
    DownloadFile loader;
    DownloadRequest r = request_for(path);
    // The reason for a refusal stays with the image. Arming reports just file_unusable, whichever
    // problem it was.
    QCOMPARE(arm_download(engine, loader, r),
             problem == int(ImageProblem::none) ? ArmResult::armed : ArmResult::file_unusable);
    if (problem == int(ImageProblem::none)) {
        QCOMPARE(image.bytes.size(), int(kMaxImageBytes));
        // 8388480 / 1024 = 8191.9, rounded up to 8192 packets.
        QCOMPARE(engine.all_pack_num, 8192);  // in 1024-byte packets
        return;
    }
    QVERIFY(image.bytes.isEmpty());
    QCOMPARE(engine.downloadTip_sta, int(download_status::file_failed));
    QVERIFY(loader.packet_data.isEmpty());
}

// Runs the tests without creating an application object, which is enough as the jobs need neither
// widgets nor an event loop.
QTEST_APPLESS_MAIN(TstUpgradeJobs)
#include "tst_upgrade_jobs.moc"
