// Tab 1 end to end: the register sweep (also against a sensor that answers late), the
// write dialog and model files against the virtual sensor's Modbus slave over a real
// pseudo-terminal.
#include "link_fixture.h"
#include "model_setup.h"

#include <QMutexLocker>
#include <QTimer>

using testsupport::hex;

namespace {

// The model whose registers the tests expect: rows 0 and 1 are 0x100 and 0x101, read-only, row 2
// is 0x200, read-write. Given to LinkFixture, it is already selected in comboBox_3 when the
// fixture is ready. A failing QVERIFY here leaves only this function, not the test.
void write_sample_model() { QVERIFY(modelsetup::write_model(QStringLiteral("demo"), modelsetup::sample_ini())); }

// The start register of each read, in the order the sensor got them; writes are skipped. Bytes 2
// and 3 hold it high byte first, so 01 03 02 00 gives 0x200. The quint8 casts keep bytes from 0x80
// up from turning negative where char is signed.
QVector<int> read_registers(const sim::VirtualSensor &sensor)
{
    QVector<int> regs;
    for (const auto &request : sensor.requests())
        if (request.kind == sim::RequestKind::ModbusRead)
            regs << ((quint8(request.bytes[2]) << 8) | quint8(request.bytes[3]));
    return regs;
}

QStringList tx_payloads(QTextEdit *box)
{
    QStringList out;
    for (const QString &line : LinkFixture::lines(box))
        if (line.contains(QStringLiteral("] TX: ")))
            out << line.mid(line.indexOf(QStringLiteral("TX: ")) + 4);
    return out;
}

// The text of a register table cell; a null text when the cell does not exist.
QString cell_text(MainUi &ui, int row, int column)
{
    const QTableWidgetItem *item = ui.tableWidget->item(row, column);
    return item ? item->text() : QString();
}

// Takes the number after the first space: "RX: 12" gives 12. A label without a number gives 0, so
// a wait for a minimum simply goes on.
int shown_count(const QLabel *label) { return label->text().section(QLatin1Char(' '), 1).toInt(); }

// Needed before double_click(): the window must be exposed and the table laid out for the cell
// positions to be real.
void show_tab1(LinkFixture &f)
{
    f.select_tab(1);
    f.ui().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.ui()));
}

// A double-click as the engineer makes it: the first click selects the cell.
void double_click(QTableWidget *table, int row, int column)
{
    // visualRect() is in viewport coordinates, so the clicks go to the viewport and not to the
    // table itself.
    const QPoint at = table->visualRect(table->model()->index(row, column)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Closes the write dialog if a test left it open, so a failing test cannot hang.
class DialogGuard {
public:
    // Create it just before the call that opens the dialog. That call blocks in the dialog's own
    // event loop, where this timer still fires and closes the dialog after 15 s. The timer is a
    // member, so it stops with the guard and the captured pointer cannot outlive it.
    explicit DialogGuard(QDialog &dialog)
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &dialog, [this, &dialog] {
            if (dialog.isVisible()) {
                forced = true;
                dialog.close();
            }
        });
        timer_.start(15000);
    }
    // Set only if the dialog was still open at the time-out; tests check it to tell a forced close
    // from one the program made.
    bool forced = false;

private:
    QTimer timer_;
};

// What the dialog looked like while it was open. It is filled in a lambda and checked after the
// dialog has closed, since a failing QVERIFY inside the lambda would leave only the lambda. The
// defaults of -1 and false show that look_at() never ran.
struct DialogView {
    bool visible = false;
    QString value;
    QString status;
    int function_code = -1;
    int send_flag = -1;
};

DialogView look_at(AppContext &ctx)
{
    DialogView view;
    view.visible = ctx.modbus_app.isVisible();
    view.value = ctx.modbus_app.lineEdit->text();
    view.status = ctx.modbus_app.label_3->text();
    // The lambda returns the state by value, so the function code is read from a copy and not from
    // the link's own state.
    view.function_code = ctx.rx_data_app.with_state([](const LinkState &s) { return s; }).modbus.modbus_funtion_code;
    view.send_flag = ctx.rx_data_app.CMD_Send_Falg.load();
    return view;
}

// 3, the Modbus code for reading registers, while the sweep runs; 0 while the write dialog is
// open.
int function_code(AppContext &ctx)
{
    return ctx.rx_data_app.with_state([](const LinkState &s) { return s; }).modbus.modbus_funtion_code;
}

}  // namespace

// Each test starts from a fixture of its own, with no model files but those its setup function
// writes: the last test counts on finding only the entry for adding a model.
class TestModbusE2e : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void sweep_idle_cycle_and_again();
    void late_replies_never_show_in_another_row_data();
    void late_replies_never_show_in_another_row();
    void reply_address_data();
    void reply_address();
    void write_dialog_writes_and_closes_on_echo();
    void closing_without_sending_resumes_with_that_register();
    void double_click_opens_nothing_data();
    void double_click_opens_nothing();
    void model_saved_in_the_editor_is_swept();
};

void TestModbusE2e::sweep_idle_cycle_and_again()
{
    LinkFixture f({}, 1, write_sample_model);
    QCOMPARE(f.ui().comboBox_3->currentText(), QStringLiteral("demo"));
    // A long time-out keeps the sweeps apart: a prompt sensor answers each read at once,
    // the idle cycle follows the last reply, and the next sweep waits a full cycle.
    f.ui().lineEdit_2->setText(QStringLiteral("1000"));
    f.select_tab(1);
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 1);
    QVERIFY(f.open());

    // Three reads plus the idle cycle, which counts but sends nothing, make 4; the second sweep
    // makes 8. The comparison wants the exact text, so the counter has to rest at 4 long enough to
    // be seen, which the 1000 ms cycle gives it.
    QTRY_COMPARE(f.ui().label_14->text(), QStringLiteral("TX: 4"));
    QCOMPARE(read_registers(f.sensor()), (QVector<int>{0x100, 0x101, 0x200}));
    QTRY_COMPARE(cell_text(f.ui(), 0, 2), QStringLiteral("1000"));
    QCOMPARE(cell_text(f.ui(), 1, 2), QStringLiteral("1000"));
    QCOMPARE(cell_text(f.ui(), 2, 2), QStringLiteral("1"));

    QTRY_COMPARE(f.ui().label_14->text(), QStringLiteral("TX: 8"));
    QCOMPARE(read_registers(f.sensor()), (QVector<int>{0x100, 0x101, 0x200, 0x100, 0x101, 0x200}));
    QCOMPARE(f.sensor().request_count(sim::RequestKind::ModbusRead), 6);
    // Address 1, function 3, register, a count of one, then the CRC. The log must hold these lines
    // twice and no more, so the idle cycle leaves no line.
    const QStringList sweep{"01 03 01 00 00 01 85 F6 ", "01 03 01 01 00 01 D4 36 ", "01 03 02 00 00 01 85 B2 "};
    QTRY_COMPARE(tx_payloads(f.ui().textEdit_2), sweep + sweep);
    const auto requests = f.sensor().requests();
    QCOMPARE(requests.front().bytes, hex("01 03 01 00 00 01 85 F6"));
}

void TestModbusE2e::late_replies_never_show_in_another_row_data()
{
    QTest::addColumn<int>("usb_batch_ms");
    QTest::newRow("plain") << 0;
    QTest::newRow("16 ms USB batches") << 16;
}

// One sensor whose lateness steps from 0 to 3 time-outs in quarters while the tab sweeps
// it: every value the table is given is its own register's; while the sensor is prompt
// every row gets one and the requests are those of the sweep, one register each; while it
// is late its replies are dropped and counted.
void TestModbusE2e::late_replies_never_show_in_another_row()
{
    QFETCH(int, usb_batch_ms);
    constexpr int kTimeoutMs = 60;
    constexpr int kLineMs = 30;  // a reply's time beyond its lateness: the line, a USB batch
    // More than the three registers of the model, so every step goes through the whole sweep at
    // least once.
    constexpr int kRequestsPerStep = 5;
    // All three values differ, so a reply that lands in the wrong row can be told by its text
    // alone.
    const QStringList own{QStringLiteral("1111"), QStringLiteral("2222"), QStringLiteral("3")};  // by row
    sim::Options options;
    options.registers = {{0x0100, 1111, false, false}, {0x0101, 2222, false, false}, {0x0200, 3, true, false}};
    options.usb_batch = {usb_batch_ms, 0};
    LinkFixture f(options, 1, write_sample_model);
    f.ui().lineEdit_2->setText(QString::number(kTimeoutMs));
    QStringList wrong;
    QSet<int> rows_shown;
    int lateness_ms = 0;
    // Only collects, since a failed check inside the lambda would not end the test. own.value()
    // gives an empty text for a row outside the model, so a value shown there counts as wrong too.
    connect(&f.ctx->app_singal, &SingalBoxSignals::singal_mbtable, &f.ui(), [&](int row, int, const QString &text) {
        if (text == own.value(row))
            rows_shown << row;
        else
            wrong << QStringLiteral("%1 ms late: row %2 showed %3").arg(lateness_ms).arg(row).arg(text);
    });
    auto dropped = [&] {
        return f.ctx->rx_data_app.with_state([](const LinkState &s) { return s.modbus.dropped_replies(); });
    };
    f.select_tab(1);
    QVERIFY(f.open());
    for (int quarter = 0; quarter <= 12; ++quarter) {
        // Steps of 15 ms from 0 to 180. Rows must fill up to 30 ms late (quarters 0 to 2), and
        // drops must grow from 75 ms on (quarter 5). At 45 and 60 ms reply and time-out race, so
        // only the wrong-row check holds there.
        lateness_ms = kTimeoutMs * quarter / 4;
        f.sensor().update([&](sim::Options &o) {
            o.modbus_reply_delay_ms = lateness_ms;
            o.modbus_reply_delay_max_ms = lateness_ms;
        });
        // Rows are cleared and the two counts noted for each step, because the sensor's log and
        // the drop counter run on through the whole test.
        rows_shown.clear();
        const int dropped_before = dropped();
        const int asked = f.sensor().request_count(sim::RequestKind::ModbusRead);
        QTRY_VERIFY_WITH_TIMEOUT(f.sensor().request_count(sim::RequestKind::ModbusRead) >= asked + kRequestsPerStep,
                                 20000);
        if (lateness_ms + kLineMs <= kTimeoutMs)
            QTRY_COMPARE(rows_shown.size(), 3);
        if (lateness_ms >= kTimeoutMs * 5 / 4)
            QVERIFY2(dropped() > dropped_before, qPrintable(QString::number(lateness_ms)));
        // Order and length are checked only while the sensor is prompt; once replies are missed, a
        // read may cover a neighbouring register as well. Bytes 4 and 5 are the register count.
        if (quarter == 0) {
            const QVector<int> regs = read_registers(f.sensor());
            for (int i = 0; i < regs.size(); ++i)
                QCOMPARE(regs[i], (QVector<int>{0x100, 0x101, 0x200})[i % 3]);
            for (const auto &request : f.sensor().requests())
                QCOMPARE(request.bytes.mid(4, 2), hex("00 01"));
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 5).join(QStringLiteral("; "))));
}

void TestModbusE2e::reply_address_data()
{
    QTest::addColumn<int>("reply_address");
    QTest::addColumn<bool>("shown");
    QTest::newRow("the slave address") << -1 << true;
    // Tab 0's address test expects the opposite for 0xFF: there the reply is not shown.
    QTest::newRow("0xFF, taken from any slave") << 0xFF << true;
    QTest::newRow("another address") << 2 << false;
}

void TestModbusE2e::reply_address()
{
    QFETCH(int, reply_address);
    QFETCH(bool, shown);
    sim::Options options;
    options.reply_address = reply_address;
    LinkFixture f(options, 1, write_sample_model);
    f.ui().lineEdit_2->setText(QStringLiteral("100"));
    f.select_tab(1);
    QVERIFY(f.open());

    QTRY_VERIFY(f.sensor().request_count(sim::RequestKind::ModbusRead) >= 4);
    // Replies with the wrong address still count as received, so this wait ends in every row of
    // the data and proves that replies did arrive.
    QTRY_VERIFY(shown_count(f.ui().label_15) >= 3);
    if (shown) {
        QTRY_COMPARE(cell_text(f.ui(), 2, 2), QStringLiteral("1"));
        QCOMPARE(cell_text(f.ui(), 0, 2), QStringLiteral("1000"));
    } else {
        // A null text means that the cell was never made, which is stronger than finding it empty
        // or 0.
        for (int row = 0; row < 3; ++row)
            QVERIFY2(cell_text(f.ui(), row, 2).isNull(), qPrintable(QString::number(row)));
    }
    // The sweep order holds whether replies are taken or time out (after a miss a read may
    // take in a listed neighbour as well).
    const QVector<int> sweep{0x100, 0x101, 0x200};
    int i = 0;
    for (const auto &request : f.sensor().requests()) {
        if (request.kind != sim::RequestKind::ModbusRead)
            continue;
        const int first = (quint8(request.bytes[2]) << 8) | quint8(request.bytes[3]);
        const int count = (quint8(request.bytes[4]) << 8) | quint8(request.bytes[5]);
        const int wanted = sweep[i++ % 3];
        // The read must cover the register whose turn it is, not start at it: with 0x101 due, a
        // read of two registers from 0x100 passes. The index has already moved on, so the message
        // counts reads from 1.
        QVERIFY2(first <= wanted && wanted < first + count, qPrintable(QString::number(i)));
        if (shown)
            QCOMPARE(count, 1);  // a prompt sensor is asked as always
    }
}

void TestModbusE2e::write_dialog_writes_and_closes_on_echo()
{
    LinkFixture f({}, 1, write_sample_model);
    show_tab1(f);
    QVERIFY(f.open());
    QTRY_COMPARE(cell_text(f.ui(), 2, 2), QStringLiteral("1"));

    ModbusDialog &dialog = f.ctx->modbus_app;
    // A leftover text, so that the empty status seen on opening proves the dialog clears it.
    dialog.label_3->setText(QStringLiteral("old status"));
    DialogView opened;
    // Queued before the double-click, it runs inside the dialog's event loop, as double_click()
    // does not return before the dialog closes; opened.visible confirms it. The view is taken
    // first, before the new value is typed.
    QTimer::singleShot(0, &dialog, [&] {
        opened = look_at(*f.ctx);
        dialog.lineEdit->setText(QStringLiteral("2"));
        QTest::mouseClick(dialog.pushButton, Qt::LeftButton);
    });
    DialogGuard guard(dialog);
    double_click(f.ui().tableWidget, 2, 2);  // returns once the dialog has closed
    QVERIFY(!guard.forced);

    QVERIFY(opened.visible);
    QCOMPARE(opened.value, QStringLiteral("1"));
    QCOMPARE(opened.status, QString());
    QCOMPARE(opened.function_code, 0);
    QCOMPARE(opened.send_flag, 0);

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.label_3->text(), QStringLiteral("发送中..."));
    QCOMPARE(f.sensor().register_value(0x200), std::optional<uint16_t>(2));
    QTRY_COMPARE(cell_text(f.ui(), 2, 2), QStringLiteral("2"));
    QCOMPARE(function_code(*f.ctx), 3);
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 1);

    // Every write that went out is the same request; reading resumes with the written
    // register.
    QTRY_VERIFY(f.sensor().requests().back().kind == sim::RequestKind::ModbusRead);
    const auto requests = f.sensor().requests();
    int writes = 0;
    int first_read_after = -1;
    for (const auto &request : requests) {
        if (request.kind == sim::RequestKind::ModbusWrite) {
            QCOMPARE(request.bytes, hex("01 06 02 00 00 02 09 B3"));
            ++writes;
            // A write may go out more than once. Forgetting the read found so far at each write
            // leaves the first read after the last one: write, write, 0x200, 0x100 gives 0x200.
            first_read_after = -1;
        } else if (writes > 0 && first_read_after < 0 && request.kind == sim::RequestKind::ModbusRead) {
            first_read_after = (quint8(request.bytes[2]) << 8) | quint8(request.bytes[3]);
        }
    }
    QVERIFY(writes >= 1);
    QCOMPARE(first_read_after, 0x200);
}

void TestModbusE2e::closing_without_sending_resumes_with_that_register()
{
    LinkFixture f({}, 1, write_sample_model);
    show_tab1(f);
    QVERIFY(f.open());
    QTRY_COMPARE(cell_text(f.ui(), 2, 2), QStringLiteral("1"));

    ModbusDialog &dialog = f.ctx->modbus_app;
    DialogView opened;
    // Tells three outcomes apart: -1 if the lambda never ran, -2 if a request went out while the
    // dialog was open, otherwise the number of requests logged until then.
    int requests_while_open = -1;
    QTimer::singleShot(0, &dialog, [&] {
        opened = look_at(*f.ctx);
        // A read already on the line may still be logged by the sensor; after that
        // nothing goes out while the dialog waits.
        QTest::qWait(100);
        requests_while_open = int(f.sensor().requests().size());
        QTest::qWait(600);
        if (int(f.sensor().requests().size()) != requests_while_open)
            requests_while_open = -2;
        dialog.close();
    });
    DialogGuard guard(dialog);
    double_click(f.ui().tableWidget, 2, 2);
    QVERIFY(!guard.forced);
    QVERIFY(opened.visible);
    QCOMPARE(opened.function_code, 0);
    QVERIFY2(requests_while_open >= 0, "requests went out while the write dialog was open");
    QCOMPARE(function_code(*f.ctx), 3);
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 1);

    QTRY_VERIFY(int(f.sensor().requests().size()) > requests_while_open);
    // The count taken while the dialog was open is also the index of the first request after it
    // closed. It must read 0x200, the register that was double-clicked, wherever the sweep stood
    // before.
    const auto request = f.sensor().requests()[size_t(requests_while_open)];
    QCOMPARE(request.kind, sim::RequestKind::ModbusRead);
    QCOMPARE(request.bytes, hex("01 03 02 00 00 01 85 B2"));
    QCOMPARE(f.sensor().request_count(sim::RequestKind::ModbusWrite), 0);
}

void TestModbusE2e::double_click_opens_nothing_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // Only the value column of a read-write register opens the dialog: rows 0 and 1 are read-only,
    // and columns 0 and 1 hold address and name.
    QTest::newRow("value of read-only 100") << 0 << 2;
    QTest::newRow("value of read-only 101") << 1 << 2;
    QTest::newRow("address of read-write 200") << 2 << 0;
    QTest::newRow("name of read-write 200") << 2 << 1;
}

void TestModbusE2e::double_click_opens_nothing()
{
    QFETCH(int, row);
    QFETCH(int, column);
    LinkFixture f({}, 1, write_sample_model);
    show_tab1(f);
    QVERIFY(f.open());
    QTRY_COMPARE(cell_text(f.ui(), 2, 2), QStringLiteral("1"));

    ModbusDialog &dialog = f.ctx->modbus_app;
    bool opened = false;
    QTimer probe;
    probe.setSingleShot(true);
    QObject::connect(&probe, &QTimer::timeout, &dialog, [&] {
        opened = dialog.isVisible();
        if (opened)
            dialog.close();
    });
    // Should the dialog open after all, double_click() would block; the probe then runs in the
    // dialog's loop, notes it and closes it. Otherwise it fires during the wait below, and only
    // after that is the value of opened final.
    probe.start(0);
    double_click(f.ui().tableWidget, row, column);
    QTRY_VERIFY(!probe.isActive());
    QVERIFY(!opened);
    QCOMPARE(function_code(*f.ctx), 3);
    QCOMPARE(f.ctx->rx_data_app.CMD_Send_Falg.load(), 1);
    // Reading goes on.
    const int before = f.sensor().request_count(sim::RequestKind::ModbusRead);
    QTRY_VERIFY(f.sensor().request_count(sim::RequestKind::ModbusRead) > before);
}

void TestModbusE2e::model_saved_in_the_editor_is_swept()
{
    LinkFixture f;
    QCOMPARE(f.ui().comboBox_3->count(), 1);
    QCOMPARE(f.ui().comboBox_3->currentText(), QStringLiteral("添加型号"));
    f.ui().lineEdit_2->setText(QStringLiteral("100"));
    f.select_tab(1);
    QVERIFY(f.open());
    // No model: cycles fire but nothing goes out.
    QTRY_VERIFY(f.ctx->uart_app.com_tx_sum.load() >= 3);
    // The counter above has passed 3 cycles, yet not one byte reached the sensor.
    QCOMPARE(f.sensor().received_count(), qint64(0));

    MbList &editor = f.ctx->mb_list;
    bool editor_opened = false;
    // Only a name is typed, so the registers swept later are the ones the editor already offered
    // when it opened.
    QTimer::singleShot(0, &editor, [&] {
        editor_opened = editor.isVisible();
        editor.lineEdit_2->setText(QStringLiteral("demo"));
        editor.pushButton_3->click();
    });
    // Emitted by hand because Qt sends activated() only for a choice made by the user, not for an
    // index set in code. The call returns after the editor has closed, so the results can be
    // checked at once.
    emit f.ui().comboBox_3->activated(0);
    QVERIFY(editor_opened);
    QVERIFY(!editor.isVisible());
    QCOMPARE(f.ui().comboBox_3->count(), 2);
    QCOMPARE(f.ui().comboBox_3->currentText(), QStringLiteral("demo"));

    QTRY_VERIFY(read_registers(f.sensor()).size() >= 3);
    // Nothing was sent before the model existed, so the log's first reads are the start of the
    // first sweep.
    QCOMPARE(read_registers(f.sensor()).mid(0, 3), (QVector<int>{0x100, 0x101, 0x200}));
    QTRY_COMPARE(cell_text(f.ui(), 2, 2), QStringLiteral("1"));
}

LINK_TEST_MAIN(TestModbusE2e)
#include "tst_modbus_e2e.moc"
