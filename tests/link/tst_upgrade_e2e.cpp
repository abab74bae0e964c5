// The upgrade tab end to end against the virtual sensor's bootloader: an image flashed
// exactly, with and without a raised line speed, into a slow bootloader too, the version
// query, and the refusals.
#include "link_fixture.h"
#include "upgrade/firmware_image.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace {

constexpr int kFlashMs = 30000;

QByteArray random_image(int size)
{
    QByteArray image(size, '\0');
    QRandomGenerator generator(size);
    for (char &c : image)
        c = char(generator.bounded(256));
    return image;
}

QString write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// How long the window's engine lets the bootloader take to answer (seconds).
void set_reply_wait(LinkFixture &f, double seconds)
{
    f.ctx->rx_data_app.with_state([seconds](LinkState &s) { s.Download_Thread.reply_wait = seconds; });
}

// The bootloader requests the sensor received, by command.
QList<int> bootloader_commands(const sim::VirtualSensor &sensor)
{
    QList<int> commands;
    for (const auto &request : sensor.requests())
        if (request.kind == sim::RequestKind::Packet && request.bytes.size() > 6)
            commands << uint8_t(request.bytes[6]);
    return commands;
}

}  // namespace

class TestUpgradeE2e : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void flashes_the_image_exactly_data();
    void flashes_the_image_exactly();
    void continues_after_a_stop();
    void dropped_packet_is_sent_again();
    void vanishing_port_ends_the_download();
    void unanswered_speed_change_names_the_speed_data();
    void unanswered_speed_change_names_the_speed();
    void version_query_shows_the_version();
    void silent_sensor_ends_the_query();
    void refusals_arm_nothing_data();
    void refusals_arm_nothing();
    void closing_the_port_stops_a_download();
    void port_closed_on_another_tab_keeps_the_download();
    void leaving_the_tab_after_a_speed_change_pauses();
    void query_during_a_download_says_why();
    void same_resume_answer_ends_the_download();
    void query_answered_by_other_packets_ends();
    void slow_bootloader_flashes_exactly_data();
    void slow_bootloader_flashes_exactly();
};

void TestUpgradeE2e::flashes_the_image_exactly_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("raise_speed");
    QTest::addColumn<bool>("padded_speed_reply");
    QTest::newRow("three packets at 9600") << 3000 << false << false;
    // The sensor answers the speed change with 11 bytes, the size of the request.
    QTest::newRow("64 KiB raised to 115200 and restored") << 65536 << true << false;
    QTest::newRow("raised, the speed reply padded to 12 bytes") << 3000 << true << true;
}

void TestUpgradeE2e::flashes_the_image_exactly()
{
    QFETCH(int, size);
    QFETCH(bool, raise_speed);
    QFETCH(bool, padded_speed_reply);
    sim::Options options;
    options.boot.padded_speed_reply = padded_speed_reply;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    const QByteArray image = random_image(size);
    const QString path = write_file(f.dir.path() + QStringLiteral("/firmware.bin"), image);
    QVERIFY(!path.isEmpty());
    f.select_tab(4);
    ui.lineEdit_24->setText(path);
    ui.lineEdit_26->setText(QStringLiteral("1"));
    if (raise_speed) {
        ui.checkBox_28->click();  // enables the slider
        ui.horizontalSlider->setValue(2);
    }
    QVERIFY(f.open());
    QStringList rates;  // the baud selector as it follows the line
    connect(ui.comboBox_2, &QComboBox::currentTextChanged, this, [&](const QString &rate) { rates << rate; });

    ui.pushButton_28->click();
    QCOMPARE(ui.pushButton_28->text(), QStringLiteral("停止"));
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_24->text(), QStringLiteral("下载成功"), kFlashMs);
    QCOMPARE(f.sensor().bootloader_image(), image);
    QCOMPARE(ui.progressBar->value(), 100);
    QCOMPARE(ui.pushButton_28->text(), QStringLiteral("下载"));
    QVERIFY(ui.label_29->text().startsWith(QStringLiteral("烧录耗时：")));
    QVERIFY(ui.label_29->text().endsWith(QStringLiteral(" 秒")));
    int speed_requests = 0;
    for (const auto &request : f.sensor().requests())
        if (request.kind == sim::RequestKind::Packet && request.bytes.size() > 6 && request.bytes[6] == 0x05)
            ++speed_requests;
    QCOMPARE(speed_requests > 0, raise_speed);
    // The line runs at the connection's speed again (posted right after the status).
    QTRY_COMPARE(ui.comboBox_2->currentText(), QStringLiteral("9600"));
    QCOMPARE(rates, raise_speed ? QStringList({"115200", "9600"}) : QStringList());
    QTRY_COMPARE(f.sensor().program_line_rate(), 9600);
}

void TestUpgradeE2e::continues_after_a_stop()
{
    // Replies come late enough for the stop to land in the middle of the transfer.
    sim::Options options;
    options.reply_delay_ms = 30;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    const QByteArray image = random_image(20 * 1024);
    f.select_tab(4);
    ui.lineEdit_24->setText(write_file(f.dir.path() + QStringLiteral("/firmware.bin"), image));
    ui.lineEdit_26->setText(QStringLiteral("1"));
    QVERIFY(f.open());
    ui.pushButton_28->click();
    QTRY_VERIFY_WITH_TIMEOUT(ui.progressBar->value() >= 40, kFlashMs);
    // The line falls quiet first, so that no status of a reply taken before the stop is
    // still on its way to the window when the stop is clicked.
    f.sensor().set_silent(true);
    QTest::qWait(200);
    ui.pushButton_28->click();  // stop
    QCOMPARE(ui.label_24->text(), QStringLiteral("已停止"));
    QCOMPARE(ui.pushButton_28->text(), QStringLiteral("下载"));
    const int held = f.sensor().bootloader_next_packet();
    QVERIFY(held > 1);

    f.sensor().set_silent(false);
    ui.radioButton->setChecked(true);  // "续存"
    f.sensor().clear_logs();
    ui.pushButton_28->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_24->text(), QStringLiteral("下载成功"), kFlashMs);
    QCOMPARE(f.sensor().bootloader_image(), image);
    // The handshake asked to continue, and what the sensor held was not sent again.
    int data_packets = 0;
    bool continued = false;
    for (const auto &request : f.sensor().requests()) {
        if (request.kind != sim::RequestKind::Packet || request.bytes.size() < 9)
            continue;
        if (request.bytes[6] == 0x01)
            continued = request.bytes[request.bytes.size() - 3] == 1;
        if (request.bytes[6] == 0x02)
            ++data_packets;
    }
    QVERIFY(continued);
    QVERIFY2(data_packets <= 20 - held + 2, qPrintable(QString::number(data_packets)));
}

void TestUpgradeE2e::dropped_packet_is_sent_again()
{
    sim::Options options;
    options.boot.drop_packet = 2;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    const QByteArray image = random_image(4000);
    f.select_tab(4);
    ui.lineEdit_24->setText(write_file(f.dir.path() + QStringLiteral("/firmware.bin"), image));
    ui.lineEdit_26->setText(QStringLiteral("1"));
    QVERIFY(f.open());
    ui.pushButton_28->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_24->text(), QStringLiteral("下载成功"), kFlashMs);
    QCOMPARE(f.sensor().bootloader_image(), image);
}

void TestUpgradeE2e::vanishing_port_ends_the_download()
{
    sim::Options options;
    options.boot.vanish_after = 3;
    options.line_time = true;  // packets take their time on the line, so the rest is still to come
    // A second sensor keeps the port list from becoming empty.
    LinkFixture f(options, 2);
    MainUi &ui = f.ui();
    f.select_tab(4);
    ui.lineEdit_24->setText(write_file(f.dir.path() + QStringLiteral("/firmware.bin"), random_image(10 * 1024)));
    ui.lineEdit_26->setText(QStringLiteral("1"));
    QVERIFY(f.open());
    ui.pushButton_28->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui.pushButton->text(), QStringLiteral("打开串口"), kFlashMs);
    QTRY_COMPARE(ui.label_24->text(), QStringLiteral("已停止"));
    QCOMPARE(ui.pushButton_28->text(), QStringLiteral("下载"));
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 0);
    QVERIFY(f.ctx->w_dialog.isVisible());  // the lost port says so
    f.ctx->w_dialog.close();
}

void TestUpgradeE2e::silent_sensor_ends_the_query()
{
    sim::Options options;
    options.silent = true;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    f.select_tab(4);
    ui.lineEdit_26->setText(QStringLiteral("1"));
    QVERIFY(f.open());
    ui.pushButton_30->click();
    // Given up after 20 s: 7 unanswered queries, each waiting 3 s and its line time.
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_26->text(), QStringLiteral("获取软件版本失败"), 40000);
    QCOMPARE(ui.pushButton_30->text(), QStringLiteral("查询"));
    QCOMPARE(f.sensor().request_count(sim::RequestKind::Packet), 7);
}

void TestUpgradeE2e::unanswered_speed_change_names_the_speed_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("line");
    QTest::newRow("Chinese") << 0 << QStringLiteral("调速失败：传感器可能已在115200 bit/s，请选此波特率再打开串口");
    QTest::newRow("English") << 1
                             << QStringLiteral(
                                    "Ajusting Speed failed: sensor may be at 115200 bit/s; reopen port at it");
}

// The sensor took the new speed, but its reply came at that speed too: the program never
// hears it. The status line says where the sensor may be now and how to reach it.
void TestUpgradeE2e::unanswered_speed_change_names_the_speed()
{
    QFETCH(int, language);
    QFETCH(QString, line);
    sim::Options options;
    options.boot.speed_reply_at_new_rate = true;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    f.select_tab(4);
    ui.lineEdit_24->setText(write_file(f.dir.path() + QStringLiteral("/firmware.bin"), random_image(3000)));
    ui.lineEdit_26->setText(QStringLiteral("1"));
    ui.checkBox_28->click();
    ui.horizontalSlider->setValue(2);
    set_reply_wait(f, 0.2);  // ten unanswered speed requests, 0.2 s and 0.4 s apart
    QVERIFY(f.open());
    (language == 0 ? ui.radioButton_5 : ui.radioButton_6)->click();
    ui.pushButton_28->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_24->text(), line, kFlashMs);
    QCOMPARE(f.sensor().listening_rate(), 115200);
    QCOMPARE(ui.comboBox_2->currentText(), QStringLiteral("9600"));  // the program stayed where it was
}

void TestUpgradeE2e::version_query_shows_the_version()
{
    LinkFixture f;
    MainUi &ui = f.ui();
    f.select_tab(4);
    ui.lineEdit_26->setText(QStringLiteral("1"));
    QVERIFY(f.open());
    ui.pushButton_30->click();
    QCOMPARE(ui.label_26->text(), QStringLiteral("查询中......"));
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_26->text(), QStringLiteral("BOOT V1.04"), LinkFixture::kWaitMs);
    QCOMPARE(ui.pushButton_30->text(), QStringLiteral("查询"));
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 0);
}

void TestUpgradeE2e::refusals_arm_nothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("status");
    QTest::newRow("no file") << ""
                             << "1"
                             << "请选择文件";
    // A file that holds no image says why; a FIFO or a device is refused without being
    // opened, so the click returns at once.
    QTest::newRow("missing file") << "missing.bin"
                                  << "1"
                                  << "文件不存在";
    QTest::newRow("empty file") << "empty.bin"
                                << "1"
                                << "文件为空";
    QTest::newRow("folder") << "."
                            << "1"
                            << "所选的是文件夹，不是文件";
    QTest::newRow("FIFO") << "fifo"
                          << "1"
                          << "不是普通文件（是FIFO或设备）";
    QTest::newRow("device") << "/dev/zero"
                            << "1"
                            << "不是普通文件（是FIFO或设备）";
    QTest::newRow("too large") << "large.bin"
                               << "1"
                               << "文件过大：最多8388480字节";
    QTest::newRow("address 256") << "fw.bin"
                                 << "256"
                                 << "地址须为0到255的整数";
    QTest::newRow("address letters") << "fw.bin"
                                     << "abc"
                                     << "地址须为0到255的整数";
}

void TestUpgradeE2e::refusals_arm_nothing()
{
    QFETCH(QString, file);
    QFETCH(QString, address);
    QFETCH(QString, status);
    LinkFixture f;
    MainUi &ui = f.ui();
    write_file(f.dir.path() + QStringLiteral("/empty.bin"), QByteArray());
    write_file(f.dir.path() + QStringLiteral("/fw.bin"), random_image(100));
    QFile large(f.dir.path() + QStringLiteral("/large.bin"));
    QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(kMaxImageBytes + 1));  // sparse
    large.close();
    QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {f.dir.path() + QStringLiteral("/fifo")}), 0);
    f.select_tab(4);
    const QString path = file.startsWith(QLatin1Char('/')) ? file : f.dir.path() + QLatin1Char('/') + file;
    ui.lineEdit_24->setText(file.isEmpty() ? QString() : path);
    ui.lineEdit_26->setText(address);
    QVERIFY(f.open());
    ui.pushButton_28->click();
    QCOMPARE(ui.label_24->text(), status);
    QCOMPARE(ui.pushButton_28->text(), QStringLiteral("下载"));
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 0);
    QTest::qWait(300);
    QCOMPARE(f.sensor().request_count(sim::RequestKind::Packet), 0);
}

void TestUpgradeE2e::closing_the_port_stops_a_download()
{
    sim::Options options;
    options.silent = true;  // the handshake is never answered: the download stays running
    LinkFixture f(options);
    MainUi &ui = f.ui();
    f.select_tab(4);
    ui.lineEdit_24->setText(write_file(f.dir.path() + QStringLiteral("/fw.bin"), random_image(100)));
    ui.lineEdit_26->setText(QStringLiteral("1"));
    QVERIFY(f.open());
    ui.pushButton_28->click();
    QCOMPARE(ui.label_24->text(), QStringLiteral("正在握手......"));
    QVERIFY(f.sensor().wait_for_requests(sim::RequestKind::Packet, 1, LinkFixture::kWaitMs));
    ui.pushButton->click();                                           // close the port
    QCOMPARE(ui.label_24->text(), QStringLiteral("正在握手......"));  // only a transfer or a query is stopped
    QCOMPARE(ui.pushButton_28->text(), QStringLiteral("停止"));
    QCOMPARE(com_open_flag.load(), 0);
}

// Closed on tab 0 while the download was paused there: back on tab 4 the port refresh
// leaves it armed, and it goes on when the port opens again.
void TestUpgradeE2e::port_closed_on_another_tab_keeps_the_download()
{
    sim::Options options;
    options.reply_delay_ms = 30;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    const QByteArray image = random_image(20 * 1024);
    f.select_tab(4);
    ui.lineEdit_24->setText(write_file(f.dir.path() + QStringLiteral("/firmware.bin"), image));
    ui.lineEdit_26->setText(QStringLiteral("1"));
    QVERIFY(f.open());
    ui.pushButton_28->click();
    QTRY_VERIFY_WITH_TIMEOUT(ui.progressBar->value() >= 20, kFlashMs);
    f.select_tab(0);
    ui.pushButton->click();  // close the port on tab 0
    QCOMPARE(com_open_flag.load(), 0);
    f.select_tab(4);
    QTest::qWait(2500);  // at least one port refresh on tab 4
    QCOMPARE(ui.pushButton_28->text(), QStringLiteral("停止"));
    QVERIFY(ui.label_24->text() != QStringLiteral("已停止"));
    QVERIFY(f.open());
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_24->text(), QStringLiteral("下载成功"), kFlashMs);
    QCOMPARE(f.sensor().bootloader_image(), image);
}

// Right after the speed change the transfer is still armed: the button offers "stop", and
// leaving the tab and coming back at that moment resumes it.
void TestUpgradeE2e::leaving_the_tab_after_a_speed_change_pauses()
{
    sim::Options options;
    options.reply_delay_ms = 30;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    const QByteArray image = random_image(3000);
    f.select_tab(4);
    ui.lineEdit_24->setText(write_file(f.dir.path() + QStringLiteral("/firmware.bin"), image));
    ui.lineEdit_26->setText(QStringLiteral("1"));
    ui.checkBox_28->click();
    ui.horizontalSlider->setValue(2);
    QVERIFY(f.open());
    QString caption_after_change;
    bool switched = false;
    // Queued after the window's own display of the same status.
    connect(&f.ctx->app_singal, &SingalBoxSignals::singal_text, this, [&](int sta, int) {
        if (sta != 11 || switched)
            return;
        switched = true;
        caption_after_change = ui.pushButton_28->text();
        f.select_tab(0);
        f.select_tab(4);
    });
    ui.pushButton_28->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_24->text(), QStringLiteral("下载成功"), kFlashMs);
    QVERIFY(switched);
    QCOMPARE(caption_after_change, QStringLiteral("停止"));
    QCOMPARE(f.sensor().bootloader_image(), image);
}

void TestUpgradeE2e::query_during_a_download_says_why()
{
    sim::Options options;
    options.silent = true;  // the handshake stays unanswered: the download stays armed
    LinkFixture f(options);
    MainUi &ui = f.ui();
    f.select_tab(4);
    ui.lineEdit_24->setText(write_file(f.dir.path() + QStringLiteral("/fw.bin"), random_image(100)));
    ui.lineEdit_26->setText(QStringLiteral("1"));
    QVERIFY(f.open());
    (ui.radioButton_6)->click();  // English
    ui.pushButton_28->click();
    ui.pushButton_30->click();
    QCOMPARE(ui.label_24->text(), QStringLiteral("A download is running: stop it to query the version"));
    QCOMPARE(ui.pushButton_30->text(), QStringLiteral("Query"));
    QCOMPARE(ui.pushButton_28->text(), QStringLiteral("Stop"));
}

void TestUpgradeE2e::same_resume_answer_ends_the_download()
{
    sim::Options options;
    options.boot.resume_loop = 2;  // packet 2 is answered "send packet 2", for ever
    LinkFixture f(options);
    MainUi &ui = f.ui();
    f.select_tab(4);
    ui.lineEdit_24->setText(write_file(f.dir.path() + QStringLiteral("/fw.bin"), random_image(3000)));
    ui.lineEdit_26->setText(QStringLiteral("1"));
    QVERIFY(f.open());
    ui.pushButton_28->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_24->text(), QStringLiteral("下载失败   状态码：5  包号或包长度错误"), kFlashMs);
    QCOMPARE(ui.pushButton_28->text(), QStringLiteral("下载"));
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 0);
    QTest::qWait(300);
    // The handshake, packet 1 and ten times packet 2.
    QCOMPARE(f.sensor().request_count(sim::RequestKind::Packet), 12);
}

void TestUpgradeE2e::query_answered_by_other_packets_ends()
{
    sim::Options options;
    options.boot.version_as_handshake = true;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    f.select_tab(4);
    ui.lineEdit_26->setText(QStringLiteral("1"));
    QVERIFY(f.open());
    ui.pushButton_30->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_26->text(), QStringLiteral("获取软件版本失败：传感器只回了其他数据包"), 40000);
    QCOMPARE(ui.pushButton_30->text(), QStringLiteral("查询"));
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 0);
    QTest::qWait(300);
    // Every request was a version query, one per wait (the other packets are no answer
    // that sends the next at once), and no more than the 20 s limit went out.
    QCOMPARE(f.sensor().request_count(sim::RequestKind::Packet), 7);
    for (const auto &request : f.sensor().requests())
        if (request.kind == sim::RequestKind::Packet)
            QCOMPARE(int(uint8_t(request.bytes[6])), 0x04);
}

void TestUpgradeE2e::slow_bootloader_flashes_exactly_data()
{
    QTest::addColumn<int>("delay_ms");
    QTest::addColumn<bool>("usb_batch");
    for (const int delay : {1000, 1200, 1500, 2000, 2500}) {
        QTest::addRow("%d ms", delay) << delay << false;
        QTest::addRow("%d ms behind 16 ms USB batching", delay) << delay << true;
    }
}

// A bootloader that takes seconds to answer each request (it erases its flash first): with
// the default wait every request goes once, every late reply is the answer it is, and the
// image arrives whole.
void TestUpgradeE2e::slow_bootloader_flashes_exactly()
{
    QFETCH(int, delay_ms);
    QFETCH(bool, usb_batch);
    sim::Options options;
    options.boot.reply_delay_min_ms = options.boot.reply_delay_max_ms = delay_ms;
    if (usb_batch)
        options.usb_batch = {16, 0};
    testsupport::ScratchDir out;
    options.boot.image_path = out.path() + QStringLiteral("/image-out.bin");
    LinkFixture f(options);
    MainUi &ui = f.ui();
    const QByteArray image = random_image(200);  // two packets of 128 bytes
    f.select_tab(4);
    ui.lineEdit_24->setText(write_file(f.dir.path() + QStringLiteral("/firmware.bin"), image));
    ui.lineEdit_26->setText(QStringLiteral("1"));
    ui.comboBox_6->setCurrentIndex(ui.comboBox_6->findText(QStringLiteral("128")));
    QVERIFY(f.open());
    ui.pushButton_28->click();
    QTRY_VERIFY_WITH_TIMEOUT(ui.pushButton_28->text() == QStringLiteral("下载"), 4 * delay_ms + 10000);
    QCOMPARE(ui.label_24->text(), QStringLiteral("下载成功"));
    QFile written(options.boot.image_path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), image);
    QCOMPARE(bootloader_commands(f.sensor()), QList<int>({0x01, 0x02, 0x02}));
    QCOMPARE(f.ctx->rx_data_app.with_state([](const LinkState &s) { return s.Download_Thread.dropped_replies; }), 0);
}

LINK_TEST_MAIN(TestUpgradeE2e)
#include "tst_upgrade_e2e.moc"
