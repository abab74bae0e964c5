// The serial link end to end: the program's port manager, link worker and traffic log
// against the virtual sensor over a real pseudo-terminal.
#include "link_fixture.h"
#include "model_setup.h"
#include "terminal/log_format.h"
#include "ui/language_page.h"
#include "ui/own_texts.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

using testsupport::hex;

Q_DECLARE_METATYPE(sim::ScriptChunk)

namespace {

sim::ScriptChunk chunk(int at_ms, const char *bytes) { return {at_ms, hex(bytes)}; }

QStringList rx_lines(QTextEdit *box) { return LinkFixture::lines(box).filter(QStringLiteral("] RX: ")); }

QString payload(const QString &line) { return line.mid(line.indexOf(QStringLiteral(": ")) + 2); }

// 3.5 characters of 10 bits at 2400 bit/s, the quiet line before every request, less what
// the sensor's own clock may stamp late (it notes a write after the write).
constexpr double kQuietAt2400Ms = 3.5 * 10 * 1000 / 2400.0;
constexpr double kStampSlackMs = 2.0;

using std::chrono::duration;

using TimePoint = sim::VirtualSensor::Clock::time_point;

// For every time the sensor heard the program: how long before it the sensor's last byte
// went out (ms); nothing where no byte went before.
QVector<double> quiet_before(const sim::VirtualSensor &sensor, const QVector<TimePoint> &heard)
{
    const auto sent = sensor.sent_chunks();
    QVector<double> quiet;
    for (const TimePoint at : heard) {
        std::optional<TimePoint> last;
        for (const auto &chunk : sent)
            if (chunk.at <= at)
                last = chunk.at;
        if (last)
            quiet << duration<double, std::milli>(at - *last).count();
    }
    return quiet;
}

QVector<TimePoint> requests_heard(const sim::VirtualSensor &sensor)
{
    QVector<TimePoint> at;
    for (const auto &request : sensor.requests())
        at << request.at;
    return at;
}

QVector<TimePoint> bytes_heard(const sim::VirtualSensor &sensor)
{
    QVector<TimePoint> at;
    for (const auto &chunk : sensor.received_chunks())
        at << chunk.at;
    return at;
}

void write_sample_model() { QVERIFY(modelsetup::write_model(QStringLiteral("demo"), modelsetup::sample_ini())); }

}  // namespace

class TestLink : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void open_and_close_with_counters();
    void frames_are_closed_by_silence_data();
    void frames_are_closed_by_silence();
    void rx_line_has_stamp_and_hex_pairs();
    void capture_file_holds_the_same_lines();
    void first_run_captures_in_an_empty_folder();
    void single_wire_echo_is_discarded_data();
    void single_wire_echo_is_discarded();
    void vanished_sensor_closes_the_port();
    void same_baud_rate_reopens_and_keeps_counters();
    void log_follows_the_current_tab();
    void failed_open_shows_the_warning();
    void denied_open_names_the_dialout_group_data();
    void denied_open_names_the_dialout_group();
    void port_held_elsewhere_is_in_use_data();
    void port_held_elsewhere_is_in_use();
    void request_waits_for_a_quiet_line_data();
    void request_waits_for_a_quiet_line();
    void send_from_another_thread_waits_for_a_quiet_line();
    void endless_burst_is_cut_at_the_frame_cap();
    void bridge_declares_its_signals_in_order();
};

void TestLink::open_and_close_with_counters()
{
    LinkFixture f;
    f.select_tab(0);
    QVERIFY(f.open());
    // The narrow selector names the whole path in its tip and opens a list wide enough for it.
    QCOMPARE(f.ui().comboBox->toolTip(), f.link());
    QVERIFY(f.ui().comboBox->view()->minimumWidth() > f.ui().comboBox->width());
    QCOMPARE(f.ui().label_14->text(), QStringLiteral("TX: 0"));
    QCOMPARE(f.ui().label_15->text(), QStringLiteral("RX: 0"));
    QTRY_VERIFY(f.ctx->uart_app.worker_running());
    QCOMPARE(f.ctx->uart_app.workers_started(), 1);
    QCOMPARE(com_open_flag.load(), 1);

    f.sensor().play({chunk(0, "FF 03 E8 EA")});
    QTRY_COMPARE(f.ui().label_15->text(), QStringLiteral("RX: 1"));
    QCOMPARE(f.ui().label_14->text(), QStringLiteral("TX: 0"));  // mode 0 sends nothing
    QTRY_COMPARE(f.ui().lcdNumber->intValue(), 1000);

    f.ui().pushButton->click();
    QCOMPARE(f.ui().pushButton->text(), QStringLiteral("打开串口"));
    QCOMPARE(com_open_flag.load(), 0);
    QTRY_VERIFY(!f.ctx->uart_app.worker_running());
    QVERIFY(f.sensor().wait_for_peer(false, LinkFixture::kWaitMs));
    QCOMPARE(f.ctx->uart_app.workers_started(), 1);
}

void TestLink::frames_are_closed_by_silence_data()
{
    QTest::addColumn<QVector<sim::ScriptChunk>>("script");
    QTest::addColumn<QStringList>("frames");
    QTest::newRow("two chunks 2 ms apart join")
        << QVector<sim::ScriptChunk>{chunk(0, "FF 03"), chunk(2, "E8 EA")} << QStringList{"FF 03 E8 EA "};
    QTest::newRow("three chunks 3 ms apart join")
        << QVector<sim::ScriptChunk>{chunk(0, "01"), chunk(3, "02"), chunk(6, "03")} << QStringList{"01 02 03 "};
    QTest::newRow("silence of 40 ms splits")
        << QVector<sim::ScriptChunk>{chunk(0, "FF 03 E8 EA"), chunk(40, "FF 07 D0 D6")}
        << QStringList{"FF 03 E8 EA ", "FF 07 D0 D6 "};
}

void TestLink::frames_are_closed_by_silence()
{
    QFETCH(QVector<sim::ScriptChunk>, script);
    QFETCH(QStringList, frames);
    LinkFixture f;
    f.select_tab(0);
    QVERIFY(f.open());
    f.sensor().play(std::vector<sim::ScriptChunk>(script.begin(), script.end()));
    QVERIFY(f.sensor().wait_until_idle(LinkFixture::kWaitMs));
    QTRY_COMPARE(rx_lines(f.ui().textEdit).size(), frames.size());
    QTest::qWait(50);  // nothing more may arrive
    const QStringList lines = rx_lines(f.ui().textEdit);
    QCOMPARE(lines.size(), frames.size());
    for (int i = 0; i < frames.size(); ++i)
        QCOMPARE(payload(lines[i]), frames[i]);
    QCOMPARE(f.ctx->uart_app.com_rx_sum.load(), frames.size());
}

void TestLink::rx_line_has_stamp_and_hex_pairs()
{
    LinkFixture f;
    f.select_tab(0);
    QVERIFY(f.open());
    f.sensor().play({chunk(0, "FF 03 E8 EA"), chunk(60, "0A 1b FF")});
    QTRY_COMPARE(rx_lines(f.ui().textEdit).size(), 2);
    const QStringList lines = rx_lines(f.ui().textEdit);
    QCOMPARE(lines[0], QStringLiteral("[000.00.00.000] RX: FF 03 E8 EA "));
    QVERIFY2(
        QRegularExpression(QStringLiteral("^\\[000\\.00\\.00\\.\\d{3}\\] RX: 0A 1B FF $")).match(lines[1]).hasMatch(),
        qPrintable(lines[1]));
    QVERIFY(lines[1] != QStringLiteral("[000.00.00.000] RX: 0A 1B FF "));
}

void TestLink::capture_file_holds_the_same_lines()
{
    LinkFixture f;
    QVERIFY(QDir().mkdir(QStringLiteral("save")));
    f.select_tab(0);
    QVERIFY(f.open());
    f.ui().checkBox_2->setChecked(true);
    QCOMPARE(f.ctx->app_singal.save_dfile_name.size(), 1);
    const QString first = f.ctx->app_singal.save_dfile_name.last();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\./save/dist_\\d{14}\\.txt$")).match(first).hasMatch(),
             qPrintable(first));

    f.sensor().play({chunk(0, "FF 03 E8 EA"), chunk(40, "FF 00 01 00")});
    QTRY_COMPARE(rx_lines(f.ui().textEdit).size(), 2);
    QFile file(first);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLocal8Bit(file.readAll()),
             LinkFixture::lines(f.ui().textEdit).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    file.close();

    // Unticking ends the file; ticking again in a later second starts a new one.
    f.ui().checkBox_2->setChecked(false);
    QVERIFY(f.ctx->app_singal.save_dfile_name.isEmpty());
    QTest::qWait(1100);
    f.ui().checkBox_2->setChecked(true);
    const QString second = f.ctx->app_singal.save_dfile_name.last();
    QVERIFY(second != first);
    f.sensor().play({chunk(0, "FF 00 02 01")});
    QTRY_COMPARE(rx_lines(f.ui().textEdit).size(), 3);
    QFile next(second);
    QVERIFY(next.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(next.readAll());
    QCOMPARE(text.count(QStringLiteral("\r\n")), 1);
    QVERIFY(text.endsWith(QStringLiteral("RX: FF 00 02 01 \r\n")));
}

// A new user's first run: no config.ini and no ./save, tab 3's capture box ticked by
// default. The traffic fills the capture file, and nothing stops the window.
void TestLink::first_run_captures_in_an_empty_folder()
{
    LinkFixture f({}, 1, [] { QVERIFY(QFile::remove(QStringLiteral("config.ini"))); });
    QVERIFY(f.ui().checkBox_26->isChecked());
    QVERIFY(!QDir(QStringLiteral("save")).exists());
    f.ui().show();
    f.select_tab(3);
    QVERIFY(f.open());
    f.sensor().play({chunk(0, "FF 03 E8 EA"), chunk(40, "FF 03 E9 EB")});
    QTRY_COMPARE(rx_lines(f.ui().textEdit_3).size(), 2);
    QVERIFY(f.ctx->uart_app.worker_running());
    f.ctx->app_singal.flush_logs();
    QFile captured(f.ctx->app_singal.save_file_name.last());
    QVERIFY(captured.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromLocal8Bit(captured.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines, rx_lines(f.ui().textEdit_3));
    QVERIFY(!QApplication::activeModalWidget());
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(w == &f.ui() || !w->isVisible(), qPrintable(w->metaObject()->className()));
}

void TestLink::single_wire_echo_is_discarded_data()
{
    QTest::addColumn<bool>("corrupt_echo");
    QTest::addColumn<QByteArray>("received_before_reply");
    // Echo in two parts, 2 then 3 bytes: the whole echo is discarded.
    QTest::newRow("matching echo") << false << QByteArray();
    // A first part that differs is dropped alone; the rest of the echo arrives as data.
    QTest::newRow("mismatching echo") << true << hex("01 01 01");
}

void TestLink::single_wire_echo_is_discarded()
{
    QFETCH(bool, corrupt_echo);
    QFETCH(QByteArray, received_before_reply);
    sim::Options options;
    options.echo.enabled = true;
    options.echo.split_first = 2;
    options.echo.split_gap_ms = 3;
    options.echo.corrupt_first = corrupt_echo;
    options.echo.reply_gap_ms = 30;  // a reply already waiting when the echo completes is discarded with it
    LinkFixture f(options);
    f.select_tab(0);
    f.ui().checkBox->setChecked(true);
    QVERIFY(f.open());

    const QByteArray request = hex("55 AA 01 01 01");
    f.ctx->uart_app.send_data(request);
    QVERIFY(f.sensor().wait_for_received(request.size(), LinkFixture::kWaitMs));
    QTRY_VERIFY(f.sensor().wait_until_idle(0) && f.ctx->uart_app.com_rx_sum.load() >= 1);
    QTest::qWait(50);
    f.ctx->app_singal.flush_logs();  // what the log timer would show by now

    QByteArray reply;
    for (const auto &sent : f.sensor().sent_chunks())
        if (sent.kind == sim::OutputKind::Reply)
            reply += sent.bytes;
    QCOMPARE(reply.size(), 7);

    QStringList lines = LinkFixture::lines(f.ui().textEdit);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(payload(lines.takeFirst()), hex_text(request));  // the TX line comes first
    QString received;
    for (const QString &line : lines) {
        QVERIFY(line.contains(QStringLiteral("] RX: ")));
        received += payload(line);
    }
    QCOMPARE(received, hex_text(received_before_reply + reply));
    QCOMPARE(f.ctx->uart_app.rx_switch.load(), 0);
}

void TestLink::vanished_sensor_closes_the_port()
{
    // Two sensors, so that the port list does not become empty (an empty list changes nothing).
    LinkFixture f({}, 2);
    QVERIFY(f.open(0));
    QTRY_VERIFY(f.ctx->uart_app.worker_running());
    const int started = f.ctx->uart_app.workers_started();

    f.sensor(0).vanish();
    QTRY_COMPARE_WITH_TIMEOUT(f.ui().pushButton->text(), QStringLiteral("打开串口"), 6000);
    QCOMPARE(com_open_flag.load(), 0);
    QTRY_VERIFY(!f.ctx->uart_app.worker_running());
    QTRY_COMPARE_WITH_TIMEOUT(f.ui().comboBox->findText(f.link(0)), -1, 6000);  // at the next refresh

    QVERIFY(f.open(1));
    QTRY_VERIFY(f.ctx->uart_app.worker_running());
    QCOMPARE(f.ctx->uart_app.workers_started(), started + 1);
}

void TestLink::same_baud_rate_reopens_and_keeps_counters()
{
    LinkFixture f;
    f.select_tab(0);
    QVERIFY(f.open());
    f.sensor().play({chunk(0, "FF 03 E8 EA"), chunk(40, "FF 03 E8 EA")});
    QTRY_COMPARE(f.ui().label_15->text(), QStringLiteral("RX: 2"));
    const int opens = f.ctx->uart_app.open_count();

    emit f.ui().comboBox_2->activated(f.ui().comboBox_2->currentIndex());
    QCOMPARE(f.ctx->uart_app.open_count(), opens + 1);
    QVERIFY(f.ctx->uart_app.is_open());
    QCOMPARE(f.ui().pushButton->text(), QStringLiteral("关闭串口"));
    QCOMPARE(f.ctx->uart_app.com_rx_sum.load(), 2);

    QVERIFY(f.sensor().wait_for_peer(true, LinkFixture::kWaitMs));
    f.sensor().play({chunk(0, "FF 03 E8 EA")});
    QTRY_COMPARE(f.ui().label_15->text(), QStringLiteral("RX: 3"));
    QCOMPARE(f.ctx->uart_app.workers_started(), 1);
}

void TestLink::log_follows_the_current_tab()
{
    LinkFixture f;
    f.select_tab(1);
    f.ctx->rx_data_app.CMD_Send_Falg = 0;  // no register sweep: only the sensor talks
    QVERIFY(f.open());
    f.sensor().play({chunk(0, "01 02")});
    QTRY_COMPARE(rx_lines(f.ui().textEdit_2).size(), 1);
    f.select_tab(2);  // no log on tab 2: counted, not shown
    f.ctx->rx_data_app.CMD_Send_Falg = 0;
    f.sensor().play({chunk(0, "03 04")});
    QTRY_COMPARE(f.ui().label_15->text(), QStringLiteral("RX: 2"));
    f.select_tab(3);
    f.ui().checkBox_3->setChecked(true);  // hexadecimal display
    f.sensor().play({chunk(0, "05 06")});
    QTRY_COMPARE(rx_lines(f.ui().textEdit_3).size(), 1);
    QCOMPARE(payload(rx_lines(f.ui().textEdit_3).first()), QStringLiteral("05 06 "));
    QCOMPARE(rx_lines(f.ui().textEdit_2).size(), 1);
    QVERIFY(rx_lines(f.ui().textEdit).isEmpty());
    // The frame closed on tab 2 posted no log event at all.
    QCOMPARE(f.ctx->app_singal.rx_cnt, 2);
}

void TestLink::failed_open_shows_the_warning()
{
    LinkFixture f;
    f.ui().comboBox->addItem(f.dir.path() + QStringLiteral("/no-such-port"));
    f.ui().comboBox->setCurrentIndex(f.ui().comboBox->count() - 1);
    QString shown;
    bool modal = false;
    QTimer::singleShot(0, [&] {
        shown = f.ctx->w_dialog.label->text();
        modal = f.ctx->w_dialog.isModal() && f.ctx->w_dialog.isVisible();
        f.ctx->w_dialog.pushButton->click();
    });
    f.ui().pushButton->click();  // returns once the dialog is closed
    QCOMPARE(shown, QStringLiteral("无法打开串口"));
    QVERIFY(modal);
    QVERIFY(!f.ctx->w_dialog.isVisible());
    QCOMPARE(f.ui().pushButton->text(), QStringLiteral("打开串口"));
    QCOMPARE(com_open_flag.load(), 0);
    QCOMPARE(f.ctx->uart_app.workers_started(), 0);
}

void TestLink::denied_open_names_the_dialout_group_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese") << 0;
    QTest::newRow("English") << 1;
}

void TestLink::denied_open_names_the_dialout_group()
{
    QFETCH(int, language);
    LinkFixture f;
    // A device the system refuses to open: a file without permissions, or for root (who
    // may open that) a read-only kernel setting, which refuses writers even to root.
    QString path = QStringLiteral("/proc/sys/kernel/osrelease");
    if (geteuid() != 0) {
        path = f.dir.path() + QStringLiteral("/locked-port");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(file.setPermissions({}));
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
    const int open_errno = errno;
    if (fd >= 0)
        ::close(fd);
    if (fd >= 0 || open_errno != EACCES)
        QSKIP("no device here that the system refuses to open");

    f.ui().language_mode = language;
    f.ui().pushButton->setText(ui_text(QStringLiteral("打开串口"), language));
    f.ui().comboBox->addItem(path);
    f.ui().comboBox->setCurrentIndex(f.ui().comboBox->count() - 1);
    QString shown;
    bool whole = false;
    QTimer::singleShot(0, [&] {
        QLabel *label = f.ctx->w_dialog.label;
        shown = label->text();
        // The long text wraps inside the dialog rather than being cut off.
        whole = label->wordWrap() && label->height() >= label->heightForWidth(label->width())
            && label->mapTo(&f.ctx->w_dialog, QPoint(label->width(), 0)).x() <= f.ctx->w_dialog.width();
        f.ctx->w_dialog.pushButton->click();
    });
    f.ui().pushButton->click();  // returns once the dialog is closed
    QCOMPARE(f.ctx->uart_app.last_open_failure(), PortOpenFailure::no_permission);
    QVERIFY(whole);
    QCOMPARE(shown, own_text(u8"串口无权限", language));
    QVERIFY(shown.contains(QStringLiteral("dialout")));
    QCOMPARE(f.ui().pushButton->text(), ui_text(QStringLiteral("打开串口"), language));
    QCOMPARE(com_open_flag.load(), 0);

    // Any other failure afterwards shows the usual warning again.
    f.ui().comboBox->addItem(f.dir.path() + QStringLiteral("/no-such-port"));
    f.ui().comboBox->setCurrentIndex(f.ui().comboBox->count() - 1);
    QTimer::singleShot(0, [&] {
        shown = f.ctx->w_dialog.label->text();
        f.ctx->w_dialog.pushButton->click();
    });
    f.ui().pushButton->click();
    QCOMPARE(f.ctx->uart_app.last_open_failure(), PortOpenFailure::missing);
    QCOMPARE(shown, QStringLiteral("无法打开串口"));
}

void TestLink::port_held_elsewhere_is_in_use_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese") << 0;
    QTest::newRow("English") << 1;
}

void TestLink::port_held_elsewhere_is_in_use()
{
    QFETCH(int, language);
    LinkFixture f;
    // Another program holds the sensor's port, as the virtual sensor's other user.
    QSerialPort holder(f.link());
    QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    QVERIFY(f.sensor().wait_for_peer(true, LinkFixture::kWaitMs));

    f.ui().language_mode = language;
    f.ui().pushButton->setText(ui_text(QStringLiteral("打开串口"), language));
    QString shown;
    QTimer::singleShot(0, [&] {
        shown = f.ctx->w_dialog.label->text();
        f.ctx->w_dialog.pushButton->click();
    });
    QVERIFY(!f.open_path(f.link()));  // returns once the dialog is closed
    QCOMPARE(f.ctx->uart_app.last_open_failure(), PortOpenFailure::busy);
    QCOMPARE(shown, own_text(u8"串口被占用", language));
    QVERIFY(shown.contains(language == 0 ? QStringLiteral("其他程序") : QStringLiteral("in use by another program")));
    QVERIFY(!shown.contains(QStringLiteral("dialout")));
    QCOMPARE(f.ui().pushButton->text(), ui_text(QStringLiteral("打开串口"), language));
    QCOMPARE(com_open_flag.load(), 0);

    // Let go, and the same port opens.
    holder.close();
    f.ui().language_mode = 0;
    f.ui().pushButton->setText(QStringLiteral("打开串口"));
    QVERIFY(f.open());
}

void TestLink::request_waits_for_a_quiet_line_data()
{
    QTest::addColumn<bool>("stray_bytes");  // a stray byte every 5 ms for 300 ms, mid-sweep
    QTest::addColumn<int>("split_at");      // > 0: a reply's bytes from here come 3 ms late
    QTest::addColumn<int>("usb_batch_ms");
    QTest::newRow("stray bytes") << true << 0 << 0;
    QTest::newRow("stray bytes, 16 ms USB batches") << true << 0 << 16;
    QTest::newRow("the reply's last byte late") << false << 6 << 0;
}

// The register sweep of a prompt sensor at 2400 bit/s: a request goes out only once the
// line has been quiet 3.5 characters, after the tail of a reply and after stray bytes
// (while they come 5 ms apart it waits), never on the heels of a received byte.
void TestLink::request_waits_for_a_quiet_line()
{
    QFETCH(bool, stray_bytes);
    QFETCH(int, split_at);
    QFETCH(int, usb_batch_ms);
    sim::Options options;
    options.reply_split_at = split_at;
    options.reply_split_gap_ms = 3;
    options.usb_batch = {usb_batch_ms, 0};
    LinkFixture f(options, 1, write_sample_model);
    f.ui().comboBox_2->setCurrentText(QStringLiteral("2400"));
    f.ui().lineEdit_2->setText(QStringLiteral("100"));  // requests fall due while the stray bytes come
    f.select_tab(1);
    QVERIFY(f.open());
    QTRY_VERIFY(f.sensor().request_count(sim::RequestKind::ModbusRead) >= 2);
    if (stray_bytes) {
        std::vector<sim::ScriptChunk> stream;
        for (int i = 0; i < 60; ++i)
            stream.push_back({5 * i, hex("AA")});
        f.sensor().play(stream);
        QVERIFY(f.sensor().wait_until_idle(LinkFixture::kWaitMs));
    }
    const int asked = f.sensor().request_count(sim::RequestKind::ModbusRead);
    QTRY_VERIFY(f.sensor().request_count(sim::RequestKind::ModbusRead) >= asked + 3);
    const QVector<double> quiet = quiet_before(f.sensor(), requests_heard(f.sensor()));
    QVERIFY(quiet.size() >= 4);
    for (const double ms : quiet)
        QVERIFY2(ms >= kQuietAt2400Ms - kStampSlackMs, qPrintable(QStringLiteral("%1 ms").arg(ms)));
}

// A send from another thread (the serial assistant's button, sensor-cli's own request) into
// a line that keeps receiving a byte every 5 ms: it waits for the 3.5 characters of quiet
// after the last byte, as the command cycle's requests do.
void TestLink::send_from_another_thread_waits_for_a_quiet_line()
{
    LinkFixture f;
    f.ui().comboBox_2->setCurrentText(QStringLiteral("2400"));
    f.select_tab(3);
    QVERIFY(f.open());
    std::vector<sim::ScriptChunk> stream;
    for (int i = 0; i < 40; ++i)
        stream.push_back({5 * i, hex("AA")});
    f.sensor().play(stream);
    QVERIFY(f.sensor().wait_for_sent(5, LinkFixture::kWaitMs));
    f.ctx->uart_app.send_data(hex("11 22 33"));
    QVERIFY(f.sensor().wait_for_received(3, LinkFixture::kWaitMs));
    QVERIFY(f.sensor().wait_until_idle(LinkFixture::kWaitMs));
    const QVector<TimePoint> heard = bytes_heard(f.sensor());
    const QVector<double> quiet = quiet_before(f.sensor(), heard);
    QCOMPARE(quiet.size(), 1);
    QVERIFY2(quiet.first() >= kQuietAt2400Ms - kStampSlackMs, qPrintable(QStringLiteral("%1 ms").arg(quiet.first())));
    // The line was never quiet that long while the bytes came: the send went after the last.
    QCOMPARE(f.sensor().sent_count(), qint64(40));
    QVERIFY(heard.front() > f.sensor().sent_chunks().back().at);
}

void TestLink::endless_burst_is_cut_at_the_frame_cap()
{
    LinkFixture f;
    f.select_tab(0);
    QVERIFY(f.open());
    const int total = LinkWorker::kFrameCap + 1000;
    f.sensor().play({{0, QByteArray(total, '\x5A')}});
    QTRY_COMPARE(f.ctx->uart_app.com_rx_sum.load(), 2);
    QTRY_COMPARE(rx_lines(f.ui().textEdit).size(), 2);
    // The box shows the head of a long frame and its size (the capture file keeps it all).
    const QString head = hex_text(QByteArray(kShownFrameBytes, '\x5A'));
    QCOMPARE(payload(rx_lines(f.ui().textEdit)[0]), head + QStringLiteral("……（共%1字节）").arg(LinkWorker::kFrameCap));
    QCOMPARE(payload(rx_lines(f.ui().textEdit)[1]), head + QStringLiteral("……（共1000字节）"));
}

// Order and payloads of the bridge's signals are part of its interface.
void TestLink::bridge_declares_its_signals_in_order()
{
    const QMetaObject &meta = SingalBoxSignals::staticMetaObject;
    QStringList names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            names << QString::fromLatin1(meta.method(i).methodSignature());
    // The fourteen signals of the bridge in their order, then tab 0's every frame for the
    // trend, then the two it carries for the main window's progress bar and the waveform plot.
    QCOMPARE(names.mid(14),
             QStringList({"singal_trend_frame(double,int,int,int,int,bool)", "progressChanged(int)",
                          "wave_refresh(QVector<double>,QVector<double>)"}));
    QCOMPARE(
        names.mid(0, 14),
        QStringList({"singal_com_tr_cnt(int,int)", "singal_mbtable(int,int,QString)", "singal_lcdnum(int,int,int,int)",
                     "singal_kgthreshold(int)", "singal_polarity(int)", "singal_mb_06_code(QString)",
                     "singal_comrx(double,int,QByteArray,QString)", "singal_text(int,int)", "singal_baud(QString)",
                     "singal_progarm_time(double)", "singal_wave_data(QVector<double>)",
                     "singal_wave_info(QVariantList)", "singal_mb_s_close()", "singal_fre(int,int,int,int,int,int)"}));
}

LINK_TEST_MAIN(TestLink)
#include "tst_link.moc"
