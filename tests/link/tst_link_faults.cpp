// Faults of the serial link found in use, each against the virtual sensor over a real
// pseudo-terminal: a single-wire echo and reply in one read, the first command after an
// open, and a port that hangs up while a new device takes its path.
#include "link_fixture.h"
#include "model_setup.h"
#include "terminal/log_format.h"

using testsupport::hex;

namespace {

QStringList rx_lines(QTextEdit *box) { return LinkFixture::lines(box).filter(QStringLiteral("] RX: ")); }

QString payload(const QString &line) { return line.mid(line.indexOf(QStringLiteral(": ")) + 2); }

}  // namespace

class TestLinkFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void single_wire_keeps_a_reply_read_with_the_echo();
    void first_command_after_open_goes_out_at_once();
    void hung_up_port_closes_at_once();
};

void TestLinkFaults::single_wire_keeps_a_reply_read_with_the_echo()
{
    // The adapter hands over echo and reply in one piece: the sensor writes the echo in
    // front of its reply in a single write.
    const QByteArray request = hex("55 AA 01 01 01");
    sim::Options options;
    options.reply_prefix = request;
    LinkFixture f(options);
    f.select_tab(0);
    f.ui().checkBox->setChecked(true);
    QVERIFY(f.open());

    f.ctx->uart_app.send_data(request);
    QVERIFY(f.sensor().wait_for_received(request.size(), LinkFixture::kWaitMs));
    QTRY_COMPARE(rx_lines(f.ui().textEdit).size(), 1);
    QByteArray reply;
    for (const auto &sent : f.sensor().sent_chunks())
        if (sent.kind == sim::OutputKind::Reply)
            reply += sent.bytes;
    QCOMPARE(reply.left(request.size()), request);
    QCOMPARE(payload(rx_lines(f.ui().textEdit).first()), hex_text(reply.mid(request.size())));
    QCOMPARE(f.ctx->uart_app.rx_switch.load(), 0);
}

void TestLinkFaults::first_command_after_open_goes_out_at_once()
{
    sim::Options options;
    options.silent = true;  // each read waits out its whole cycle
    LinkFixture f(options, 1, [] { QVERIFY(modelsetup::write_model(QStringLiteral("A"), modelsetup::sample_ini())); });
    f.select_tab(1);
    f.ui().lineEdit_2->setText(QStringLiteral("65535"));  // 65.5 s
    QVERIFY(f.open());
    QVERIFY(f.sensor().wait_for_requests(sim::RequestKind::ModbusRead, 1, LinkFixture::kWaitMs));

    // Again after closing and opening: the long cycle of the last read does not hold it back.
    f.ui().pushButton->click();
    QVERIFY(f.sensor().wait_for_peer(false, LinkFixture::kWaitMs));
    f.sensor().clear_logs();
    QVERIFY(f.open());
    QVERIFY(f.sensor().wait_for_requests(sim::RequestKind::ModbusRead, 1, LinkFixture::kWaitMs));
}

void TestLinkFaults::hung_up_port_closes_at_once()
{
    LinkFixture f;
    QVERIFY(f.open());
    QTRY_VERIFY(f.ctx->uart_app.worker_running());

    // Unplugged and plugged in again at once: the same path names a new device before the
    // port list is refreshed, so only the dead descriptor tells.
    f.sensor().vanish();
    sim::VirtualSensor replugged;
    sim::Options options;
    options.link_path = f.link();
    QVERIFY(replugged.start(options));

    QTRY_COMPARE(f.ui().pushButton->text(), QStringLiteral("打开串口"));
    QCOMPARE(com_open_flag.load(), 0);
    QVERIFY(!f.ctx->uart_app.is_open());
    QTRY_VERIFY(!f.ctx->uart_app.worker_running());
    QVERIFY(f.ctx->w_dialog.isVisible());
    QCOMPARE(f.ctx->w_dialog.label->text(), QStringLiteral("串口已断开：sensor0"));
    f.ctx->w_dialog.close();

    // The new device opens as usual.
    QVERIFY(f.open_path(f.link()));
    QVERIFY(replugged.wait_for_peer(true, LinkFixture::kWaitMs));
    QTRY_VERIFY(f.ctx->uart_app.worker_running());
}

LINK_TEST_MAIN(TestLinkFaults)
#include "tst_link_faults.moc"
