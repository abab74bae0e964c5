// Tab 3 end to end: the serial assistant's sending, periodic sending and its stop on
// the expected reply, against the virtual sensor over a real pseudo-terminal.
#include "link_fixture.h"

using testsupport::hex;

namespace {

constexpr int kAssistantTab = 3;

// The text after the first ": " is kept as it is, so "[...] TX: 41 42 " gives "41 42 " with its
// trailing blank, which the expected texts include.
QString payload(const QString &line) { return line.mid(line.indexOf(QStringLiteral(": ")) + 2); }

QStringList log_lines(MainUi &ui, const char *direction)
{
    // The closing bracket of the time and the colon are part of the pattern, so "TX" inside a
    // payload does not make a line count as sent.
    return LinkFixture::lines(ui.textEdit_3).filter(QStringLiteral("] %1: ").arg(QLatin1String(direction)));
}

// The TX events as the window receives them: time on the link clock and bytes.
class TxEvents {
public:
    // With the window as context object the handler runs in the window's thread, even when the
    // signal is emitted from another one, so the lists are filled where the test reads them.
    explicit TxEvents(LinkFixture &f)
    {
        QObject::connect(&f.ctx->app_singal, &SingalBoxSignals::singal_comrx, &f.ui(),
                         [this](double time, int, const QByteArray &bytes, const QString &direction) {
                             // Received bytes arrive through the same signal and are told apart
                             // only by the direction text.
                             if (direction == QLatin1String("TX")) {
                                 times << time;
                                 sent << bytes;
                             }
                         });
    }
    // Both lists grow together, so times[i] is the moment of sent[i].
    QList<double> times;
    QList<QByteArray> sent;
};

// All four options are set in every call, so a test that uses this does not depend on the defaults
// of the form.
void set_options(MainUi &ui, bool hex_send, bool add_verify, const QString &kind, bool hex_show)
{
    ui.checkBox_4->setChecked(hex_send);
    ui.checkBox_25->setChecked(add_verify);
    ui.comboBox_5->setCurrentText(kind);
    ui.checkBox_3->setChecked(hex_show);
}

}  // namespace

// Each test starts its own program and virtual sensor through LinkFixture. Bytes cross a real line
// and the log box is filled with a delay, so results are polled with QTRY or wait_for_received,
// and fixed waits serve only to show that nothing more comes.
class TestAssistantE2e : public QObject {
    Q_OBJECT
private slots:
    void tx_line_shows_bytes_with_checksum_data();
    void tx_line_shows_bytes_with_checksum();
    void rx_line_in_text_or_hex_data();
    void rx_line_in_text_or_hex();
    void periodic_send_stops_on_exact_reply_data();
    void periodic_send_stops_on_exact_reply();
    void click_restarts_the_period();
    void empty_text_sends_nothing_while_cycles_count();
};

void TestAssistantE2e::tx_line_shows_bytes_with_checksum_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hex_send");
    QTest::addColumn<bool>("add_verify");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("hex_show");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // ADD8 is the sum of the bytes: 01 + 02 + 03 = 06.
    QTest::newRow("hex, ADD8") << "01 02 03" << true << true << "ADD8" << true << hex("01 02 03 06") << "01 02 03 06 ";
    // The sum keeps only its low byte: FF + 01 = 100 hex, so 00 is appended.
    QTest::newRow("hex, ADD8 wraps") << "FF 01" << true << true << "ADD8" << true << hex("FF 01 00") << "FF 01 00 ";
    // The CRC value is 0A84 hex and goes out low byte first, as Modbus RTU orders it.
    QTest::newRow("hex, ModbusCRC16") << "01 03 00 00 00 01" << true << true << "ModbusCRC16" << true
                                      << hex("01 03 00 00 00 01 84 0A") << "01 03 00 00 00 01 84 0A ";
    QTest::newRow("hex pairs without blanks")
        << "010300" << true << false << "ADD8" << true << hex("01 03 00") << "01 03 00 ";
    QTest::newRow("hex, 0x prefix dropped") << "0x12" << true << false << "ADD8" << true << hex("12") << "12 ";
    // With no bytes to run over, the CRC keeps its start value FFFF, and those two bytes are still
    // sent.
    QTest::newRow("hex, no valid piece, CRC alone")
        << "xy" << true << true << "ModbusCRC16" << true << hex("FF FF") << "FF FF ";
    // Nothing is sent here, yet the click still has to log one TX line with an empty payload.
    QTest::newRow("hex, no valid piece") << "xy" << true << false << "ADD8" << true << QByteArray() << "";
    QTest::newRow("text shown as hex") << "AB" << false << false << "ADD8" << true << hex("41 42") << "41 42 ";
    QTest::newRow("text GB18030 shown as text")
        << "你好" << false << false << "ADD8" << false << hex("C4 E3 BA C3") << "你好";
    // C4 + E3 + BA + C3 = 324 hex, so the check byte is 24. It is taken over the encoded bytes,
    // not over the characters.
    QTest::newRow("text GB18030 with ADD8 shown as hex")
        << "你好" << false << true << "ADD8" << true << hex("C4 E3 BA C3 24") << "C4 E3 BA C3 24 ";
}

void TestAssistantE2e::tx_line_shows_bytes_with_checksum()
{
    QFETCH(QString, text);
    QFETCH(bool, hex_send);
    QFETCH(bool, add_verify);
    QFETCH(QString, kind);
    QFETCH(bool, hex_show);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    sim::Options options;
    options.silent = true;  // only what the program sends is in the log
    LinkFixture f(options);
    MainUi &ui = f.ui();
    f.select_tab(kAssistantTab);
    QVERIFY(f.open());
    set_options(ui, hex_send, add_verify, kind, hex_show);
    ui.textEdit_4->setPlainText(text);

    ui.pushButton_5->click();
    QTRY_COMPARE(log_lines(ui, "TX").size(), 1);
    QCOMPARE(payload(log_lines(ui, "TX").first()), shown);
    QVERIFY(log_lines(ui, "TX").first().startsWith(QLatin1Char('[')));
    // In the row without bytes there is nothing to wait for; the pause below then shows that the
    // line stayed silent.
    if (!bytes.isEmpty())
        QVERIFY(f.sensor().wait_for_received(bytes.size(), LinkFixture::kWaitMs));
    QTest::qWait(50);  // nothing beyond these bytes
    QCOMPARE(f.sensor().received_bytes(), bytes);
}

void TestAssistantE2e::rx_line_in_text_or_hex_data()
{
    QTest::addColumn<bool>("hex_show");
    QTest::addColumn<QString>("shown");
    QTest::newRow("text") << false << "你好";
    QTest::newRow("hex") << true << "C4 E3 BA C3 ";
}

void TestAssistantE2e::rx_line_in_text_or_hex()
{
    QFETCH(bool, hex_show);
    QFETCH(QString, shown);
    LinkFixture f;
    MainUi &ui = f.ui();
    f.select_tab(kAssistantTab);
    QVERIFY(f.open());
    ui.checkBox_3->setChecked(hex_show);
    // The sensor plays the GB18030 bytes of the two characters in one go, and they have to appear
    // as a single RX line in both views.
    f.sensor().play({{0, hex("C4 E3 BA C3")}});
    QTRY_COMPARE(log_lines(ui, "RX").size(), 1);
    QCOMPARE(payload(log_lines(ui, "RX").first()), shown);
}

void TestAssistantE2e::periodic_send_stops_on_exact_reply_data()
{
    QTest::addColumn<bool>("hex_show");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("other_frame");
    QTest::addColumn<QByteArray>("exact_frame");
    // The other frame starts with the expected text and has one byte more, so a comparison by
    // prefix would stop the sending too early.
    QTest::newRow("text, one byte more") << false << "12345678" << QByteArray("123456789") << QByteArray("12345678");
    QTest::newRow("hex, one byte more") << true << "AA 55 01" << hex("AA 55 01 02") << hex("AA 55 01");
    // The expected reply is typed without blanks and still has to match AA 55 01. The other frame
    // carries these bytes after a 00, so a search inside the frame would be wrong.
    QTest::newRow("hex, contained only") << true << "AA5501" << hex("00 AA 55 01") << hex("AA 55 01");
}

void TestAssistantE2e::periodic_send_stops_on_exact_reply()
{
    QFETCH(bool, hex_show);
    QFETCH(QString, expected);
    QFETCH(QByteArray, other_frame);
    QFETCH(QByteArray, exact_frame);
    LinkFixture f;
    MainUi &ui = f.ui();
    f.select_tab(kAssistantTab);
    QVERIFY(f.open());
    // Plain text without a checksum makes every transmission exactly the four bytes of "ping", on
    // which the byte counts below rest.
    set_options(ui, false, false, QStringLiteral("ADD8"), hex_show);
    ui.lineEdit_4->setText(QStringLiteral("100"));
    ui.textEdit_4->setPlainText(QStringLiteral("ping"));
    ui.lineEdit_27->setText(expected);
    ui.checkBox_29->setChecked(true);

    // The period, the text and the expected reply are all in place before this box starts the
    // sending.
    ui.checkBox_5->setChecked(true);
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 1);
    QVERIFY(f.sensor().wait_for_received(8, LinkFixture::kWaitMs));  // two transmissions

    // A frame that is not exactly the expected reply changes nothing.
    f.sensor().play({{0, other_frame}});
    QTRY_COMPARE(log_lines(ui, "RX").size(), 1);
    // The count is taken after the other frame has reached the log. Eight more bytes, two
    // transmissions, then prove that the sending outlived it.
    const qint64 before = f.sensor().received_count();
    QVERIFY(f.sensor().wait_for_received(before + 8, LinkFixture::kWaitMs));
    QVERIFY(ui.checkBox_5->isChecked());
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 1);

    f.sensor().play({{0, exact_frame}});
    QTRY_VERIFY(!ui.checkBox_5->isChecked());
    QTRY_COMPARE(log_lines(ui, "RX").size(), 2);  // shown by the next flush of the log
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 0);
    QTest::qWait(200);  // a transmission already on its way
    const int tx_lines = log_lines(ui, "TX").size();
    const qint64 received = f.sensor().received_count();
    // The pause covers five periods of 100 ms, so sending that had not stopped would raise both
    // counts.
    QTest::qWait(500);
    QCOMPARE(log_lines(ui, "TX").size(), tx_lines);
    QCOMPARE(f.sensor().received_count(), received);
    // Every logged line stands for one complete "ping" on the wire, with nothing lost, cut or
    // unlogged.
    QCOMPARE(f.sensor().received_bytes(), QByteArray("ping").repeated(tx_lines));
}

void TestAssistantE2e::click_restarts_the_period()
{
    constexpr double kPeriod = 3.0;
    sim::Options options;
    options.silent = true;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    // The recorder is connected before the port opens, so the first transmission is in the lists
    // too and the indexes 0 to 2 below hold.
    TxEvents tx(f);
    f.select_tab(kAssistantTab);
    QVERIFY(f.open());
    ui.lineEdit_4->setText(QStringLiteral("3000"));
    ui.textEdit_4->setPlainText(QStringLiteral("A1"));

    ui.checkBox_5->setChecked(true);  // the first periodic transmission goes out at once
    QVERIFY(f.sensor().wait_for_received(2, LinkFixture::kWaitMs));
    // The first transmission has to be finished and logged before the text changes, or "A1" might
    // not be what the first line shows.
    QTRY_COMPARE(log_lines(ui, "TX").size(), 1);

    ui.textEdit_4->setPlainText(QStringLiteral("B2"));
    // The click sends "B2" at once, in the middle of a period, and starts the three seconds anew.
    ui.pushButton_5->click();
    ui.textEdit_4->setPlainText(QStringLiteral("C3"));  // an edit reaches the next periodic transmission

    // Six bytes are three transmissions of two. The limit of 15 s leaves ample room for the full
    // period after the click.
    QVERIFY(f.sensor().wait_for_received(6, 3 * LinkFixture::kWaitMs));
    QTRY_COMPARE(log_lines(ui, "TX").size(), 3);
    // Sending ends here, well before another period is over, so the comparisons see exactly three
    // transmissions.
    ui.checkBox_5->setChecked(false);

    QCOMPARE(f.sensor().received_bytes(), QByteArray("A1B2C3"));
    QStringList shown;
    for (const QString &line : log_lines(ui, "TX"))
        shown << payload(line);
    QCOMPARE(shown, QStringList({"A1", "B2", "C3"}));
    QCOMPARE(tx.sent, (QList<QByteArray>{"A1", "B2", "C3"}));
    // The periodic transmission after the click is due one full period after the click,
    // not after the transmission before it.
    QVERIFY2(tx.times[2] - tx.times[1] >= kPeriod - 1e-6,
             qPrintable(QStringLiteral("%1 %2 %3").arg(tx.times[0]).arg(tx.times[1]).arg(tx.times[2])));
}

void TestAssistantE2e::empty_text_sends_nothing_while_cycles_count()
{
    LinkFixture f;
    MainUi &ui = f.ui();
    f.select_tab(kAssistantTab);
    QVERIFY(f.open());
    ui.lineEdit_4->setText(QStringLiteral("100"));
    ui.checkBox_5->setChecked(true);
    // The counter goes up once per cycle even though the text box is empty, so three cycles show
    // that the timer really ran and the silence is not just a late start.
    QTRY_VERIFY(f.ctx->uart_app.com_tx_sum.load() >= 3);
    ui.checkBox_5->setChecked(false);
    // Clearing the box has to reset the flag at once; there is no wait before this check.
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 0);
    QCOMPARE(log_lines(ui, "TX").size(), 0);
    QCOMPARE(f.sensor().received_count(), qint64(0));
}

// The macro supplies main, which creates the QApplication and registers the program's resources
// before the test object runs.
LINK_TEST_MAIN(TestAssistantE2e)
#include "tst_assistant_e2e.moc"
