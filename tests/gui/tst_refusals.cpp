// Values out of range are refused where they are used: nothing starts, nothing goes out,
// and the window says why in the current language.
#include "app/app_context.h"
#include "protocols/cycle_limits.h"
#include "protocols/gui/modbus_fields.h"
#include "test_support.h"

#include <QApplication>
#include <QtTest>
#include <cmath>
#include <memory>

// Puts out-of-range values into the real widgets and reads back what the program did with them.
// For each data row QTest runs init(), which builds a new AppContext in a new scratch folder, then
// the test, then cleanup(), so no row sees a flag left by another. The tests that drive the window
// fill a field, trigger its button, box or signal, and compare flags, cycle and message. Rows with
// a good value run through the same steps, which shows that a refusal comes from the value and not
// from the setup.
class TestRefusals : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void init();
    void cleanup();

    void cycle_floor_data();
    void cycle_floor();
    void threshold_is_refused_data();
    void threshold_is_refused();
    void write_value_is_refused_data();
    void write_value_is_refused();
    void protocol_dialog_refuses_data();
    void protocol_dialog_refuses();
    void periodic_send_refuses_its_period_data();
    void periodic_send_refuses_its_period();
    void modbus_fields_send_nothing_data();
    void modbus_fields_send_nothing();
    void divisor_zero_is_refused();

private:
    std::unique_ptr<testsupport::ScratchDir> dir_;
    std::unique_ptr<AppContext> ctx_;
};

// The order matters: the folder must exist before the form settings are written, and they must be
// there when start() runs.
void TestRefusals::init()
{
    dir_ = std::make_unique<testsupport::ScratchDir>();
    testsupport::write_form_settings();
    ctx_ = std::make_unique<AppContext>(*qApp);
    ctx_->start();
}

void TestRefusals::cleanup()
{
    // The context goes first, while the folder it ran in still exists.
    ctx_.reset();
    dir_.reset();
}

void TestRefusals::cycle_floor_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("floor_ms");
    // 10 ms of silence plus 10 bits a byte.
    QTest::newRow("tab 0 at 9600") << kMeasurementExchangeBytes << 9600 << 29;
    // The rows fit an exchange of 18 bytes: 180 bits take 75 ms at 2400 baud, and with the silence
    // exactly 85. At 9600 they take 18.75 ms, and the sum of 28.75 is rounded up to 29, so the
    // floor is not shorter than the exchange.
    QTest::newRow("tab 0 at 2400") << kMeasurementExchangeBytes << 2400 << 85;
    QTest::newRow("tab 1 at 115200") << kModbusExchangeBytes << 115200 << 12;
    // With no bytes the speed drops out and the silence alone remains.
    QTest::newRow("nothing to send") << 0 << 9600 << 10;
}

void TestRefusals::cycle_floor()
{
    QFETCH(int, bytes);
    QFETCH(int, baud);
    QFETCH(int, floor_ms);
    QCOMPARE(cycle_floor_ms(bytes, baud), floor_ms);
    // A refused cycle comes back as infinity, a period that no elapsed time reaches. The limit
    // itself is allowed: with a floor of 29, 28 gives infinity and 29 gives 0.029, since the
    // result is in seconds.
    QVERIFY(std::isinf(checked_cycle(floor_ms - 1, floor_ms, 65535)));
    QCOMPARE(checked_cycle(floor_ms, floor_ms, 65535), floor_ms / 1000.0);
    // An empty optional, which holds no number, is refused like a number out of range.
    QVERIFY(std::isinf(checked_cycle(std::nullopt, floor_ms, 65535)));
}

void TestRefusals::threshold_is_refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("starts");
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("empty") << "" << false;
    // Cut to 16 bits, 70000 would be 4464, a threshold in range, so this row catches a conversion
    // that wraps.
    QTest::newRow("beyond 16 bits") << "70000" << false;
    QTest::newRow("negative") << "-1" << false;
    QTest::newRow("in range") << "1000" << true;
}

void TestRefusals::threshold_is_refused()
{
    QFETCH(QString, text);
    QFETCH(bool, starts);
    MainUi &ui = ctx_->ui_app;
    ui.tabWidget->setCurrentIndex(2);
    ui.lineEdit_3->setText(text);
    ui.pushButton_3->click();
    // A refusal must leave both the threshold flag and the send flag at 0, and the button must
    // keep the caption that offers to start.
    const int flag = ctx_->rx_data_app.with_state([](const LinkState &s) { return s.switch_output.threshold_flag; });
    QCOMPARE(flag, starts ? 1 : 0);
    QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), starts ? 1 : 0);
    QCOMPARE(ui.pushButton_3->text(), starts ? QStringLiteral("停止") : QStringLiteral("设置"));
    QCOMPARE(ui.label_12->text(), starts ? QStringLiteral("设置中...") : QStringLiteral("门限值须为0到65535的整数"));
}

void TestRefusals::write_value_is_refused_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("writes");
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("beyond 16 bits") << "70000" << false;
    // -5 and 65531 are the same 16 bits. The field takes a register's signed and unsigned
    // readings, so its limits run from -32768 to 65535.
    QTest::newRow("signed") << "-5" << true;
    QTest::newRow("unsigned") << "65535" << true;
}

void TestRefusals::write_value_is_refused()
{
    QFETCH(QString, value);
    QFETCH(bool, writes);
    ctx_->rx_data_app.CMD_Send_Falg = 0;  // the dialog is waiting for input: reading holds
    ctx_->modbus_app.lineEdit->setText(value);
    ctx_->modbus_app.pushButton->click();
    // In Modbus, function 6 writes a single register and 3 reads holding registers. A refused
    // value must leave the read request in place.
    const int code = ctx_->rx_data_app.with_state([](const LinkState &s) { return s.modbus.modbus_funtion_code; });
    QCOMPARE(code, writes ? 6 : 3);
    QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), writes ? 1 : 0);
    QCOMPARE(ctx_->modbus_app.label_3->text(), writes ? QString() : QStringLiteral("写入值须为-32768到65535的整数"));
}

void TestRefusals::protocol_dialog_refuses_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("refusal");
    // 29 is the floor that cycle_floor() expects for tab 0 at 9600; the rows with 28 and 29 stand
    // on both sides of it.
    const QString period = QStringLiteral("周期须为29到3600000毫秒的整数");
    const QString address = QStringLiteral("地址须为0到255的整数");
    QTest::newRow("period 0") << "受控串口"
                              << "0"
                              << "1" << period;
    // 2^32 cut to 32 bits is 0, so a narrowing conversion would turn it into a different number.
    QTest::newRow("period 2^32") << "受控串口"
                                 << "4294967296"
                                 << "1" << period;
    QTest::newRow("period letters") << "受控串口"
                                    << "abc"
                                    << "1" << period;
    QTest::newRow("period below floor") << "受控串口"
                                        << "28"
                                        << "1" << period;
    // The period is valid here, so the message has to name the address.
    QTest::newRow("address 300") << "Orvek协议"
                                 << "500"
                                 << "300" << address;
    QTest::newRow("both fine") << "受控串口"
                               << "29"
                               << "7" << QString();
}

void TestRefusals::protocol_dialog_refuses()
{
    QFETCH(QString, entry);
    QFETCH(QString, period);
    QFETCH(QString, address);
    QFETCH(QString, refusal);
    Tab0setMode &dialog = ctx_->tab0set;
    // findText() gives -1 for a text that is not in the list, which would clear the selection, so
    // the rows must spell the entries exactly.
    dialog.comboBox->setCurrentIndex(dialog.comboBox->findText(entry));
    dialog.line_edit_ctr();
    dialog.lineEdit->setText(period);
    dialog.lineEdit_2->setText(address);
    dialog.ok_button();
    const SnapshotValues v = ctx_->ui_app.snapshot.values();
    if (refusal.isEmpty()) {
        QVERIFY(!ctx_->w_dialog.isVisible());
        QCOMPARE(v.sendcmd_cycle, period.toInt() / 1000.0);
        return;
    }
    QVERIFY(ctx_->w_dialog.isVisible());
    QCOMPARE(ctx_->w_dialog.label->text(), refusal);
    QCOMPARE(v.sendcmd_cycle, 0.5);  // the period in effect stays
    QCOMPARE(v.slave_addr, 1);
}

void TestRefusals::periodic_send_refuses_its_period_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<bool>("runs");
    QTest::newRow("0") << "0" << false;
    QTest::newRow("2^32") << "4294967296" << false;
    QTest::newRow("letters") << "x" << false;
    QTest::newRow("100") << "100" << true;
}

void TestRefusals::periodic_send_refuses_its_period()
{
    QFETCH(QString, period);
    QFETCH(bool, runs);
    MainUi &ui = ctx_->ui_app;
    ui.tabWidget->setCurrentIndex(3);
    ui.textEdit_4->setPlainText(QStringLiteral("AB"));
    ui.lineEdit_4->setText(period);
    // Checking the box starts the sending, so text and period are filled in before. On a refusal
    // the box has to be unchecked again, which is why its state is read back right after it was
    // set.
    ui.checkBox_5->setChecked(true);
    QCOMPARE(ui.checkBox_5->isChecked(), runs);
    QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), runs ? 1 : 0);
    QCOMPARE(ctx_->w_dialog.isVisible(), !runs);
    if (!runs)
        QCOMPARE(ctx_->w_dialog.label->text(), QStringLiteral("周期须为15到3600000毫秒的整数"));
    // Whatever the window did, the worker never fires on a refused period.
    QCOMPARE(std::isinf(ctx_->rx_data_app.command_cycle(3, 0.1)), !runs);
}

void TestRefusals::modbus_fields_send_nothing_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("address 300") << "300"
                                 << "500"
                                 << "地址须为0到255的整数";
    // 99999 cut to 16 bits would be 34463, a time-out in range.
    QTest::newRow("time-out 99999") << "1"
                                    << "99999"
                                    << "超时须为27到65535毫秒的整数";
    QTest::newRow("time-out 0") << "1"
                                << "0"
                                << "超时须为27到65535毫秒的整数";
    QTest::newRow("fine") << "1"
                          << "500"
                          << "";
}

void TestRefusals::modbus_fields_send_nothing()
{
    QFETCH(QString, address);
    QFETCH(QString, timeout);
    QFETCH(QString, refusal);
    MainUi &ui = ctx_->ui_app;
    ui.tabWidget->setCurrentIndex(1);
    ui.lineEdit->setText(address);  // setText passes what the validators would hold back
    ui.lineEdit_2->setText(timeout);
    // setText() does not emit editingFinished, as Enter or leaving the field would, so the test
    // emits it itself.
    emit ui.lineEdit_2->editingFinished();
    QCOMPARE(modbus_fields_refusal(ui).value_or(QString()), refusal);
    QCOMPARE(ctx_->w_dialog.isVisible(), !refusal.isEmpty());
    if (!refusal.isEmpty())
        QCOMPARE(ctx_->w_dialog.label->text(), refusal);
    // The cycle is checked for the two bad time-outs alone; the row with the bad address has a
    // valid time-out of 500.
    if (timeout != QLatin1String("500"))
        QVERIFY(std::isinf(ctx_->rx_data_app.command_cycle(1, 0.5)));
}

void TestRefusals::divisor_zero_is_refused()
{
    MainUi &ui = ctx_->ui_app;
    ui.tabWidget->setCurrentIndex(2);
    ui.radioButton_8->setChecked(true);
    // QSpinBox clamps to its range, so 0 has to lie inside it for the click to reach the refusal.
    ui.spinBox->setValue(0);
    ui.pushButton_32->click();
    QCOMPARE(ui.label_47->text(), QStringLiteral("分频系数为0时没有频率：请选1到99"));
    QCOMPARE(ctx_->rx_data_app.with_state([](const LinkState &s) { return s.frequency.frequency_flag; }), 0);
    QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), 0);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Resources linked in from a static library are not registered on their own. This call
    // registers them, and has to come before a window that uses them is built.
    Q_INIT_RESOURCE(resource);
    TestRefusals test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_refusals.moc"
