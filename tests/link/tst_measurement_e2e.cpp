// Tab 0 end to end: the measurement modes against the virtual sensor over a real
// pseudo-terminal, chosen through the protocol dialog as the engineer does.
#include "measurement_frames.h"
#include "protocols/gui/reading_trend.h"
#include "tab0_controls.h"

#include <QLabel>

#include <QTimer>

using testsupport::hex;

using tab0::confirm_mode;
using tab0::displays;
using testframes::four_channel_frame;
using testframes::one_channel_frame;

namespace {

// Tests isHidden() rather than isVisible(): in Qt a child of a window that is not shown is never
// visible, while isHidden() tells only whether the widget itself was hidden. So the check also
// works in the tests that never show the window.
bool four_reading_view(MainUi &ui)
{
    return ui.label_3->text() == QStringLiteral("1：") && !ui.label_5->isHidden() && !ui.label_6->isHidden()
        && !ui.label_7->isHidden() && ui.label_5->text().startsWith(QStringLiteral("2："))
        && ui.label_6->text().startsWith(QStringLiteral("3：")) && ui.label_7->text().startsWith(QStringLiteral("4："))
        && !ui.lcdNumber_2->isHidden() && !ui.lcdNumber_3->isHidden() && !ui.lcdNumber_4->isHidden();
}

// Not the plain negation of four_reading_view(): a layout left half way, say with label_5 hidden
// but lcdNumber_2 still there, satisfies neither. That is why listening_modes_send_nothing()
// compares both.
bool one_reading_view(MainUi &ui)
{
    return ui.label_3->text().isEmpty() && ui.label_5->isHidden() && ui.label_7->isHidden()
        && ui.lcdNumber_2->isHidden() && ui.lcdNumber_4->isHidden();
}

// Keeps what follows "TX: " in each sent line of the log box, oldest first. The space after the
// last byte stays, so one trigger byte comes back as "FF " and expected texts must end the same
// way.
QStringList tx_payloads(QTextEdit *box)
{
    QStringList out;
    for (const QString &line : LinkFixture::lines(box))
        if (line.contains(QStringLiteral("] TX: ")))
            out << line.mid(line.indexOf(QStringLiteral("TX: ")) + 4);
    return out;
}

// The number of a counter label ("RX: 12").
int shown_count(const QLabel *label) { return label->text().section(QLatin1Char(' '), 1).toInt(); }

// Counts only the chunks the sensor wrote as replies to a request. Streamed and scripted output is
// of another kind and does not add to it.
int reply_chunks(const sim::VirtualSensor &sensor)
{
    int n = 0;
    for (const auto &sent : sensor.sent_chunks())
        n += sent.kind == sim::OutputKind::Reply ? 1 : 0;
    return n;
}

}  // namespace

// The entry numbers given to confirm_mode() pick the measurement mode: 0, 2 and 4 only listen, 1
// and 5 send trigger bytes, 3 sends requests. Each test builds its own LinkFixture, so none may
// rely on a mode or a display value left by another.
class TestMeasurementE2e : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void listening_modes_send_nothing_data();
    void listening_modes_send_nothing();
    void triggered_modes_send_only_trigger_bytes_data();
    void triggered_modes_send_only_trigger_bytes();
    void orvek_reply_address_data();
    void orvek_reply_address();
    void confirming_mode_0_after_mode_5_keeps_hidden_values();
    void the_trend_takes_every_frame_and_marks_failed_ones();
    void merged_frames_show_the_newest_reading_data();
    void merged_frames_show_the_newest_reading();
};

void TestMeasurementE2e::listening_modes_send_nothing_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("four_channel");
    QTest::addColumn<int>("stream_ms");
    QTest::addColumn<QByteArray>("script_frame");
    QTest::addColumn<QVector<int>>("shown");
    QTest::addColumn<bool>("four_view");
    // The reading is the two middle bytes, high byte first: 0x03E8 is 1000. The last byte is the
    // low byte of the sum of the others: FF + 03 + E8 = 0x1EA, so EA.
    QTest::newRow("自动串口, streamed FF 03 E8 EA")
        << 0 << false << 100 << QByteArray() << QVector<int>{1000, 0, 0, 0} << false;
    // A stream period of 0 selects the scripted frame. It is a Modbus reply: address 1, function
    // 3, two data bytes, 03 E8 for 1000, then the CRC.
    QTest::newRow("modbus监控, reply from address 1")
        << 2 << false << 0 << hex("01 03 02 03 E8 B8 FA") << QVector<int>{1000, 0, 0, 0} << false;
    QTest::newRow("一拖四自动, streamed four channels")
        << 4 << true << 100 << QByteArray() << QVector<int>{1000, 2000, 3000, 4000} << true;
}

// The mode is confirmed before the port opens, so the sensor's count of received bytes covers the
// whole time the port is open and has to stay at zero.
void TestMeasurementE2e::listening_modes_send_nothing()
{
    QFETCH(int, entry);
    QFETCH(bool, four_channel);
    QFETCH(int, stream_ms);
    QFETCH(QByteArray, script_frame);
    QFETCH(QVector<int>, shown);
    QFETCH(bool, four_view);

    sim::Options options;
    options.four_channel = four_channel;
    LinkFixture f(options);
    f.select_tab(0);
    QVERIFY(confirm_mode(f, entry));
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 0);
    QVERIFY(f.open());
    // The wait below needs three received frames. A streaming sensor delivers them by itself; the
    // single scripted frame has to be played three times.
    if (stream_ms > 0)
        f.sensor().set_stream_period_ms(stream_ms);
    else
        f.sensor().play({{0, script_frame}, {40, script_frame}, {80, script_frame}});

    QTRY_VERIFY(f.ctx->uart_app.com_rx_sum.load() >= 3);
    QTRY_COMPARE(displays(f.ui()), shown);
    QCOMPARE(four_reading_view(f.ui()), four_view);
    QCOMPARE(one_reading_view(f.ui()), !four_view);
    // Silence is checked in three places: the bytes that reached the sensor, the TX counter and
    // the log box.
    QCOMPARE(f.sensor().received_count(), qint64(0));
    QCOMPARE(f.ui().label_14->text(), QStringLiteral("TX: 0"));
    QVERIFY(tx_payloads(f.ui().textEdit).isEmpty());
}

void TestMeasurementE2e::triggered_modes_send_only_trigger_bytes_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("four_channel");
    QTest::addColumn<QVector<int>>("shown");
    QTest::addColumn<bool>("four_view");
    QTest::newRow("受控串口") << 1 << false << QVector<int>{1000, 0, 0, 0} << false;
    QTest::newRow("一拖四受控") << 5 << true << QVector<int>{1000, 2000, 3000, 4000} << true;
}

// Here the port is already open when the mode is confirmed, so the triggers have to start and stop
// on a live link, without closing and opening it again.
void TestMeasurementE2e::triggered_modes_send_only_trigger_bytes()
{
    QFETCH(int, entry);
    QFETCH(bool, four_channel);
    QFETCH(QVector<int>, shown);
    QFETCH(bool, four_view);

    sim::Options options;
    options.four_channel = four_channel;
    LinkFixture f(options);
    f.select_tab(0);
    QVERIFY(f.open());
    QVERIFY(confirm_mode(f, entry, QStringLiteral("50")));
    // The dialog takes the cycle in milliseconds and the setting holds seconds: "50" becomes 0.05.
    QCOMPARE(f.ctx->tab0set.sendcmd_cycle, 0.05);
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 1);

    QTRY_VERIFY(f.sensor().trigger_count() >= 3);
    QTRY_COMPARE(displays(f.ui()), shown);
    QCOMPARE(four_reading_view(f.ui()), four_view);

    // Back to a listening mode: the triggers stop, and every byte that went out was a
    // trigger byte, logged once per trigger.
    QVERIFY(confirm_mode(f, four_channel ? 4 : 0));
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 0);
    // The last trigger may still be on its way when the mode changes, so both sides are read again
    // until the bytes received equal the lines logged. Only then is the snapshot below complete.
    QTRY_COMPARE(f.sensor().received_count(), qint64(tx_payloads(f.ui().textEdit).size()));
    const QByteArray received = f.sensor().received_bytes();
    QVERIFY(received.size() >= 3);
    QCOMPARE(received, QByteArray(received.size(), char(0xFF)));
    // One line per byte: three bytes received must give exactly three "FF " entries, with nothing
    // merged and nothing else logged.
    QCOMPARE(tx_payloads(f.ui().textEdit),
             QStringList(QVector<QString>(received.size(), QStringLiteral("FF ")).toList()));
    // Only a lower bound, since this counter also counts cycles that put no byte on the line, as
    // the Modbus sweep tests show.
    QVERIFY(f.ctx->uart_app.com_tx_sum.load() >= received.size());
    QTRY_COMPARE(f.sensor().request_count(sim::RequestKind::Trigger), int(received.size()));
    // Mode 4 follows mode 5 and mode 0 follows mode 1, so the layout must be the same as before
    // the change.
    QCOMPARE(four_reading_view(f.ui()), four_view);
}

void TestMeasurementE2e::orvek_reply_address_data()
{
    QTest::addColumn<int>("reply_address");
    QTest::addColumn<int>("shown");
    // -1 leaves the sensor answering with the address it was asked under; other values replace it
    // in the reply only, as the request check at the end of the test shows.
    QTest::newRow("the module address") << -1 << 1000;
    QTest::newRow("another address") << 2 << 0;
    // Differs from the Modbus tab, where a reply from 0xFF is accepted (see
    // TestModbusE2e::reply_address).
    QTest::newRow("0xFF is no module address") << 0xFF << 0;
}

void TestMeasurementE2e::orvek_reply_address()
{
    QFETCH(int, reply_address);
    QFETCH(int, shown);

    sim::Options options;
    options.reply_address = reply_address;
    LinkFixture f(options);
    f.select_tab(0);
    QVERIFY(f.open());
    QVERIFY(confirm_mode(f, 3, QStringLiteral("50")));
    QCOMPARE(f.ctx->tab0set.slave_addr, 1);

    // A reading that must not appear cannot be waited for. The test waits instead until three
    // replies were sent, received and shown on the counter; a 0 on the display then means they
    // were turned down, not that they are still to come.
    QTRY_VERIFY(reply_chunks(f.sensor()) >= 3);
    QTRY_VERIFY(f.ctx->uart_app.com_rx_sum.load() >= 3);
    // The counter is shown before its frame is parsed: with three shown, the readings
    // of the first two have reached the window.
    QTRY_VERIFY(shown_count(f.ui().label_15) >= 3);
    if (shown)
        QTRY_COMPARE(f.ui().lcdNumber->intValue(), shown);
    QCOMPARE(displays(f.ui()), (QVector<int>{shown, 0, 0, 0}));

    const auto requests = f.sensor().requests();
    QVERIFY(requests.size() >= 3);
    for (const auto &request : requests) {
        QCOMPARE(request.kind, sim::RequestKind::Orvek);
        QCOMPARE(request.bytes, hex("55 AA 01 01 01"));
    }
}

void TestMeasurementE2e::confirming_mode_0_after_mode_5_keeps_hidden_values()
{
    sim::Options options;
    options.four_channel = true;
    LinkFixture f(options);
    f.select_tab(0);
    QVERIFY(f.open());
    QVERIFY(confirm_mode(f, 5, QStringLiteral("50")));
    QTRY_COMPARE(displays(f.ui()), (QVector<int>{1000, 2000, 3000, 4000}));
    QVERIFY(confirm_mode(f, 0));
    QVERIFY(one_reading_view(f.ui()));
    QCOMPARE(f.ui().tab0_mode.load(), 0);
    // The hidden displays keep their values until a new reading comes.
    QCOMPARE(displays(f.ui()), (QVector<int>{1000, 2000, 3000, 4000}));
}

void TestMeasurementE2e::the_trend_takes_every_frame_and_marks_failed_ones()
{
    LinkFixture f;
    f.ui().show();  // a hidden trend keeps the frames but draws nothing
    QVERIFY(QTest::qWaitForWindowExposed(&f.ui()));
    f.select_tab(0);
    QVERIFY(confirm_mode(f, 0));
    QVERIFY(f.open());
    const QByteArray good = QByteArray::fromHex("FF03E8EA");   // 1000
    const QByteArray bad = QByteArray::fromHex("FF03E800");    // wrong sum
    const QByteArray later = QByteArray::fromHex("FF03F2F4");  // 1010
    f.sensor().play({{0, good}, {40, bad}, {80, later}});
    const ReadingTrend &trend = *f.ui().trend;
    QTRY_COMPARE(trend.ring().size(), 3);
    // The failed frame takes a place in the ring between the two good ones, marked invalid, so a
    // later reading is found at index 2 and not 1.
    QCOMPARE(int(trend.ring().at(0).values[0]), 1000);
    QVERIFY(trend.ring().at(0).valid);
    QVERIFY(!trend.ring().at(1).valid);
    QCOMPARE(int(trend.ring().at(2).values[0]), 1010);
    QVERIFY(trend.ring().at(0).time_s < trend.ring().at(1).time_s);
    QVERIFY(trend.ring().at(1).time_s < trend.ring().at(2).time_s);
    // The failed frame is counted apart and stays out of the mean: (1000 + 1010) / 2 = 1005 over a
    // count of 2.
    const ReadingStats stats = trend.shown_stats();
    QCOMPARE(stats.count, 2);
    QCOMPARE(stats.failed, 1);
    QCOMPARE(stats.channel[0].mean, 1005.0);
    QTRY_COMPARE(trend.stats_label()->text(), reading_stats_line(stats, f.ui().language_mode));
    QTRY_COMPARE(displays(f.ui())[0], 1010);  // the display has its own timer
    // Checked once more after the display has caught up: refreshing the display must not add an
    // entry to the trend.
    QCOMPARE(trend.ring().size(), 3);
}

void TestMeasurementE2e::merged_frames_show_the_newest_reading_data()
{
    QTest::addColumn<int>("entry");  // of the protocol dialog's list
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("bad_frame");  // -1: none
    QTest::addColumn<QVector<int>>("shown");
    // Frame i carries 1000 + i, so the newest of ten is 1009. In the four-channel row the last
    // frame starts at 1002 and its channels count on from there to 1005.
    QTest::newRow("10 frames in one write") << 0 << 10 << -1 << QVector<int>{1009, 0, 0, 0};
    QTest::newRow("60 frames in one write") << 0 << 60 << -1 << QVector<int>{1059, 0, 0, 0};
    QTest::newRow("bad sum in the middle") << 0 << 10 << 4 << QVector<int>{1009, 0, 0, 0};
    QTest::newRow("3 four-channel frames") << 4 << 3 << -1 << QVector<int>{1002, 1003, 1004, 1005};
}

// Frames that run together are cut where each ends: one log line and one reading each,
// in order, the newest shown last. A frame with a bad sum is a line of its own and shows
// nothing.
void TestMeasurementE2e::merged_frames_show_the_newest_reading()
{
    QFETCH(int, entry);
    QFETCH(int, frames);
    QFETCH(int, bad_frame);
    QFETCH(QVector<int>, shown);
    LinkFixture f;
    f.select_tab(0);
    QVERIFY(confirm_mode(f, entry));
    QVERIFY(f.open());
    QVector<int> firsts;  // the first display's value of every reading, in order
    // The display shows only the newest value, so it could not reveal a skipped or swapped
    // reading; the signal is recorded for that. With this object as context, Qt runs the lambda in
    // the test's thread even if the signal comes from another.
    connect(&f.ctx->app_singal, &SingalBox::singal_lcdnum, this, [&](int d1, int, int, int) { firsts << d1; });
    const bool four = entry == 4;
    const int size = four ? 10 : 4;
    QByteArray chunk;
    QVector<int> expected;
    QStringList lines;
    for (int i = 0; i < frames; ++i) {
        QByteArray frame = four ? four_channel_frame(1000 + i) : one_channel_frame(1000 + i);
        // Flipping one bit of the last byte is certain to make it differ from the right sum. With
        // bad_frame 4 the expected readings are 1000 to 1003 and 1005 to 1009, while the log still
        // expects ten lines.
        if (i == bad_frame)
            frame[size - 1] = char(frame[size - 1] ^ 0x01);
        else
            expected << 1000 + i;
        chunk += frame;
        lines << QString::fromLatin1(frame.toHex(' ').toUpper() + ' ');
    }
    f.sensor().play({{0, chunk}});
    // The frame with the bad sum counts as received too, so the counter must reach the full number
    // of frames.
    QTRY_COMPARE(f.ctx->uart_app.com_rx_sum.load(), frames);
    QTRY_COMPARE(displays(f.ui()), shown);
    QCOMPARE(firsts, expected);
    f.ctx->app_singal.flush_logs();  // the box is filled on a short timer
    QStringList rx;
    for (const QString &line : LinkFixture::lines(f.ui().textEdit))
        if (line.contains(QStringLiteral("] RX: ")))
            rx << line.mid(line.indexOf(QStringLiteral("RX: ")) + 4);
    QCOMPARE(rx, lines);
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 0);
}

LINK_TEST_MAIN(TestMeasurementE2e)
#include "tst_measurement_e2e.moc"
