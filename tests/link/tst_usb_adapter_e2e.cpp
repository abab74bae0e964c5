// Every tab behind a USB serial adapter, as real sensors are attached: the virtual sensor's
// bytes come off the line at 9600 bit/s and reach the program in batches every 16 ms, so
// replies arrive in pieces with silences longer than the 10 ms gap between them. Every
// reading, register, acknowledgement, packet and waveform still arrives whole, each reply
// the first time.
#include "model_setup.h"
#include "protocols/checksum.h"
#include "tab0_controls.h"
#include "wave/gui/wave_plot.h"

#include <QRandomGenerator>
#include <qwt_plot_curve.h>

using sim::RequestKind;
using tab0::confirm_mode;
using tab0::displays;
using testsupport::hex;

namespace {

constexpr int kReadings = 20;
// Streamed readings 37 ms apart fall at every phase of the 16 ms batches in turn.
constexpr int kStreamMs = 37;
constexpr int kRunMs = 20000;

sim::Options behind_adapter()
{
    sim::Options options;
    options.usb_batch = {16, 0};
    return options;
}

// The received frames of a traffic log box, as hex text, in order.
QStringList rx_payloads(LinkFixture &f, QTextEdit *box)
{
    f.ctx->app_singal.flush_logs();
    QStringList out;
    for (const QString &line : LinkFixture::lines(box))
        if (line.contains(QStringLiteral("] RX: ")))
            out << line.mid(line.indexOf(QStringLiteral("RX: ")) + 4);
    return out;
}

QString spaced_hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ').toUpper() + ' '); }

// Everything the sensor wrote, in order, cut into replies of `size` bytes.
QList<QByteArray> replies_sent(const sim::VirtualSensor &sensor, int size)
{
    QByteArray all;
    for (const auto &chunk : sensor.sent_chunks())
        all += chunk.bytes;
    QList<QByteArray> replies;
    for (int at = 0; at < all.size(); at += size)
        replies << all.mid(at, size);
    return replies;
}

QList<QByteArray> requests_of(const sim::VirtualSensor &sensor, RequestKind kind)
{
    QList<QByteArray> found;
    for (const auto &request : sensor.requests())
        if (request.kind == kind)
            found << request.bytes;
    return found;
}

QList<int> packet_commands(const sim::VirtualSensor &sensor)
{
    QList<int> commands;
    for (const QByteArray &packet : requests_of(sensor, RequestKind::Packet))
        commands << uint8_t(packet[6]);
    return commands;
}

QString cell_text(MainUi &ui, int row, int column)
{
    const QTableWidgetItem *item = ui.tableWidget->item(row, column);
    return item ? item->text() : QString();
}

QByteArray random_image(int size)
{
    QByteArray image(size, '\0');
    QRandomGenerator generator{quint32(size)};
    for (char &c : image)
        c = char(generator.bounded(256));
    return image;
}

}  // namespace

class TestUsbAdapterE2e : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void tab0_every_reading_data();
    void tab0_every_reading();
    void tab1_reads_the_model_and_writes();
    void tab2_switch_outputs_data();
    void tab2_switch_outputs();
    void tab2_frequency_selection();
    void tab4_flashes_exactly_data();
    void tab4_flashes_exactly();
    void tab5_plots_the_waveform();
};

void TestUsbAdapterE2e::tab0_every_reading_data()
{
    QTest::addColumn<int>("entry");  // of the protocol dialog's list
    QTest::addColumn<bool>("four");
    QTest::addColumn<bool>("streams");  // the sensor sends by itself (else on request)
    QTest::addColumn<int>("size");      // bytes of one reply
    QTest::newRow("自动串口") << 0 << false << true << 4;
    QTest::newRow("受控串口") << 1 << false << false << 4;
    QTest::newRow("modbus监控") << 2 << false << true << 7;
    QTest::newRow("Orvek协议") << 3 << false << false << 7;
    QTest::newRow("一拖四自动") << 4 << true << true << 10;
    QTest::newRow("一拖四受控") << 5 << true << false << 10;
}

// Each reply is one frame and one reading, in the order sent; the display ends on the newest.
void TestUsbAdapterE2e::tab0_every_reading()
{
    QFETCH(int, entry);
    QFETCH(bool, four);
    QFETCH(bool, streams);
    QFETCH(int, size);
    sim::Options options = behind_adapter();
    options.four_channel = four;
    options.motion = true;  // neighbouring one-channel readings differ
    options.motion_step = 7;
    LinkFixture f(options);
    f.select_tab(0);
    QVERIFY(confirm_mode(f, entry, QStringLiteral("50")));
    QVector<int> shown;
    connect(&f.ctx->app_singal, &SingalBox::singal_lcdnum, this, [&](int d1, int, int, int) { shown << d1; });
    QVERIFY(f.open());

    const bool modbus = entry == 2;
    if (modbus) {  // a master elsewhere on the bus polls the sensor; the program listens
        std::vector<sim::ScriptChunk> script;
        for (int i = 0; i < kReadings; ++i) {
            QByteArray reply = hex("01 03 02");
            reply.append(char((1000 + i) >> 8)).append(char((1000 + i) & 0xFF));
            append_crc16(reply);
            script.push_back({kStreamMs * i, reply});
        }
        f.sensor().play(script);
    } else if (streams) {
        f.sensor().set_stream_period_ms(kStreamMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.sensor().sent_count() >= kReadings * size, kRunMs);
    if (streams && !modbus)
        f.sensor().set_stream_period_ms(0);
    f.ctx->rx_data_app.CMD_Send_Falg = 0;  // no more requests
    QTest::qWait(100);                     // a request just written is answered
    QVERIFY(f.sensor().wait_until_idle(LinkFixture::kWaitMs));

    const QList<QByteArray> replies = replies_sent(f.sensor(), size);
    QVERIFY(replies.size() >= kReadings);
    const int reading_at = size != 7 ? 1 : modbus ? 3 : 4;  // the (first) reading's offset
    QStringList lines;
    QVector<int> readings;
    for (const QByteArray &reply : replies) {
        QCOMPARE(reply.size(), size);
        lines << spaced_hex(reply);
        readings << ((uint8_t(reply[reading_at]) << 8) | uint8_t(reply[reading_at + 1]));
    }
    QTRY_COMPARE(rx_payloads(f, f.ui().textEdit), lines);
    QCOMPARE(f.ctx->uart_app.com_rx_sum.load(), replies.size());
    if (entry != 3)  // the Orvek reading sets the first display alone, not through the bridge
        QTRY_COMPARE(shown, readings);
    QTRY_COMPARE(displays(f.ui())[0], readings.last());
}

void TestUsbAdapterE2e::tab1_reads_the_model_and_writes()
{
    sim::Options options = behind_adapter();
    options.registers = {{0x100, 11, false, false}, {0x101, 22, false, false}, {0x200, 33, true, false}};
    LinkFixture f(options, 1,
                  [] { QVERIFY(modelsetup::write_model(QStringLiteral("demo"), modelsetup::sample_ini())); });
    MainUi &ui = f.ui();
    ui.lineEdit_2->setText(QStringLiteral("1000"));  // a lost reply would show as a 1 s wait and an empty cell
    f.select_tab(1);
    ui.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ui));
    QVERIFY(f.open());

    QTRY_COMPARE(cell_text(ui, 2, 2), QStringLiteral("33"));
    QCOMPARE(cell_text(ui, 0, 2), QStringLiteral("11"));
    QCOMPARE(cell_text(ui, 1, 2), QStringLiteral("22"));
    QCOMPARE(requests_of(f.sensor(), RequestKind::ModbusRead).size(), 3);  // each answered the first time
    QCOMPARE(rx_payloads(f, ui.textEdit_2),
             (QStringList{"01 03 02 00 0B F9 83 ", "01 03 02 00 16 39 8A ", "01 03 02 00 21 78 5C "}));

    ModbusDialog &dialog = f.ctx->modbus_app;
    QTimer::singleShot(0, &dialog, [&] {
        dialog.lineEdit->setText(QStringLiteral("5"));
        QTest::mouseClick(dialog.pushButton, Qt::LeftButton);
    });
    QTimer guard;  // a dialog that never closes must not hang the test
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &dialog, [&dialog] { dialog.close(); });
    guard.start(kRunMs);
    const QPoint at = ui.tableWidget->visualRect(ui.tableWidget->model()->index(2, 2)).center();
    QTest::mouseClick(ui.tableWidget->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(ui.tableWidget->viewport(), Qt::LeftButton, Qt::NoModifier, at);  // returns once closed
    QVERIFY(guard.isActive());
    QCOMPARE(f.sensor().register_value(0x200), std::optional<uint16_t>(5));
    QTRY_COMPARE(cell_text(ui, 2, 2), QStringLiteral("5"));
    QCOMPARE(requests_of(f.sensor(), RequestKind::ModbusWrite), QList<QByteArray>{hex("01 06 02 00 00 05 48 71")});
}

void TestUsbAdapterE2e::tab2_switch_outputs_data()
{
    QTest::addColumn<QString>("baud");
    QTest::newRow("9600 bit/s") << "9600";
    // A 6-byte acknowledgement takes 25 ms here: every one straddles a batch.
    QTest::newRow("2400 bit/s") << "2400";
}

// Threshold, then polarity: each acknowledged by the first command.
void TestUsbAdapterE2e::tab2_switch_outputs()
{
    QFETCH(QString, baud);
    LinkFixture f(behind_adapter());
    MainUi &ui = f.ui();
    f.select_tab(2);
    ui.comboBox_2->setCurrentText(baud);
    QVERIFY(f.open());
    ui.pushButton_3->click();
    QTRY_COMPARE(ui.label_12->text(), QStringLiteral("门限值设置成功"));
    ui.comboBox_4->setCurrentIndex(1);
    ui.pushButton_4->click();
    QTRY_COMPARE(ui.label_12->text(), QStringLiteral("输出极性设置成功"));
    QCOMPARE(f.sensor().switch_threshold(), 1000);
    QCOMPARE(f.sensor().switch_polarity(), 0);
    QCOMPARE(requests_of(f.sensor(), RequestKind::SwitchThreshold), QList<QByteArray>{hex("FB 05 03 E8 EB")});
    QCOMPARE(requests_of(f.sensor(), RequestKind::SwitchPolarity), QList<QByteArray>{hex("FB 06 00 00 01")});
}

// An automatic selection: its progress reply, then the query's final reply.
void TestUsbAdapterE2e::tab2_frequency_selection()
{
    sim::Options options = behind_adapter();
    options.auto_steps = 1;
    options.auto_frequency = 425;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    QStringList lines;
    connect(&f.ctx->app_singal, &SingalBoxSignals::singal_fre, &ui, [&] { lines << ui.label_47->text(); });
    f.select_tab(2);
    QVERIFY(f.open());
    ui.pushButton_32->click();
    QTRY_COMPARE_WITH_TIMEOUT(lines.size(), 2, kRunMs);
    QCOMPARE(lines.last(), QStringLiteral("状态显示：选频成功当前频率 4.25M"));
    QCOMPARE(requests_of(f.sensor(), RequestKind::Packet),
             (QList<QByteArray>{hex("AD DA 00 0B FF 01 32 02 00 93 78"), hex("AD DA 00 0B FF 01 32 03 00 92 E8")}));
    QVERIFY(ui.pushButton_32->isEnabled());
}

void TestUsbAdapterE2e::tab4_flashes_exactly_data()
{
    QTest::addColumn<bool>("raise_speed");
    QTest::newRow("at 9600 bit/s") << false;
    QTest::newRow("raised to 115200 bit/s and back") << true;
}

// 64 KiB in 1024-byte packets: every packet acknowledged the first time, the image exact.
void TestUsbAdapterE2e::tab4_flashes_exactly()
{
    QFETCH(bool, raise_speed);
    LinkFixture f(behind_adapter());
    MainUi &ui = f.ui();
    const QByteArray image = random_image(64 * 1024);
    QFile file(f.dir.path() + QStringLiteral("/firmware.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(image) == image.size());
    file.close();
    f.select_tab(4);
    ui.lineEdit_24->setText(file.fileName());
    ui.lineEdit_26->setText(QStringLiteral("1"));
    if (raise_speed) {
        ui.checkBox_28->click();
        ui.horizontalSlider->setValue(2);
    }
    QVERIFY(f.open());
    ui.pushButton_28->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_24->text(), QStringLiteral("下载成功"), kRunMs);
    QCOMPARE(f.sensor().bootloader_image(), image);
    QList<int> expected{0x01};
    if (raise_speed)
        expected << 0x05;
    expected += QVector<int>(64, 0x02).toList();
    QCOMPARE(packet_commands(f.sensor()), expected);
    QTRY_COMPARE(ui.comboBox_2->currentText(), QStringLiteral("9600"));
    QTRY_COMPARE(f.sensor().program_line_rate(), 9600);
}

void TestUsbAdapterE2e::tab5_plots_the_waveform()
{
    sim::Options options = behind_adapter();
    options.distance = 1234;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    f.select_tab(5);
    QVERIFY(f.open());
    QTRY_COMPARE_WITH_TIMEOUT(int(ui.fig->curve()->dataSize()), 320, kRunMs);
    QVERIFY(ui.label_38->text().contains(QStringLiteral("KS-US40")));
    QCOMPARE(ui.lineEdit_29->text(), QStringLiteral("1234mm"));
    // The information request once, then waveforms: each reply taken the first time.
    const QList<int> commands = packet_commands(f.sensor());
    QVERIFY(commands.size() >= 2);
    QCOMPARE(commands.mid(0, 2), (QList<int>{0x30, 0x31}));
}

LINK_TEST_MAIN(TestUsbAdapterE2e)
#include "tst_usb_adapter_e2e.moc"
