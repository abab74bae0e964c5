// The register write dialog without a port: what opening, "发送" and every way of
// closing do to the Modbus function state and the send flag, and the bridge slots
// that fill the table and the dialog.
#include "app/app_context.h"
#include "test_support.h"

#include <QApplication>
#include <QFile>
#include <QMutexLocker>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

// Three registers, one for each spelling of the type that matters here: RO, RW and, in the \x
// escapes that QSettings uses in INI files, 读写. The last two are the rows the dialog is opened on.
const QByteArray kModel = "[General]\ncol=3\nrow=3\n"
                          "reg0rw=RO\nreg0value=100\nreg0name=a\n"
                          "reg1rw=RW\nreg1value=101\nreg1name=b\n"
                          "reg2rw=\\x8bfb\\x5199\nreg2value=200\nreg2name=c\n";

// A copy of the polling fields and the send flag at one moment. The tests expect only values from
// 0 up, so a -1 left over means that state() never filled it.
struct State {
    int function_code = -1;
    int index = -1;
    QString data;
    int send_flag = -1;
};

}  // namespace

class TestModbusDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void init();
    void cleanup();

    void closing_resumes_reading_data();
    void closing_resumes_reading();
    void table_display_puts_centred_cells();
    void status_slot_sets_the_status_text();

private:
    State state();

    std::unique_ptr<testsupport::ScratchDir> dir_;
    std::unique_ptr<AppContext> ctx_;
};

// Start-up reads ./setup, so the model file must be written and closed before start(); otherwise
// the table would hold placeholders and nothing would be polled.
void TestModbusDialog::init()
{
    dir_ = std::make_unique<testsupport::ScratchDir>();
    QDir().mkpath(QStringLiteral("setup"));
    QFile file(QStringLiteral("setup/__m__.inf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kModel);
    file.close();
    ctx_ = std::make_unique<AppContext>(*qApp);
    ctx_->start();
    // Tab 1 turns the send flag on, which is the state the dialog has to interrupt and later
    // restore.
    ctx_->ui_app.tabWidget->setCurrentIndex(1);
}

void TestModbusDialog::cleanup()
{
    ctx_.reset();
    dir_.reset();
}

State TestModbusDialog::state()
{
    // The lambda returns the whole LinkState by value, so the three polling fields come from one
    // copy. The send flag lies outside it and is read separately.
    const ModbusPolling m = ctx_->rx_data_app.with_state([](const LinkState &s) { return s; }).modbus;
    return {m.modbus_funtion_code, m.modbus_index, m.modbus_data, ctx_->rx_data_app.CMD_Send_Falg.load()};
}

void TestModbusDialog::closing_resumes_reading_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("send_first");
    QTest::newRow("RW, close box") << 1 << "close" << false;
    QTest::newRow("读写, Escape") << 2 << "escape" << false;
    QTest::newRow("读写, echo after sending") << 2 << "echo" << true;
    QTest::newRow("RW, close box after sending") << 1 << "close" << true;
}

// The double click does not return while the dialog is open, so the work inside it is done by a
// timer callback queued beforehand. The callback only records what it sees, and the checks follow
// once the dialog is closed.
void TestModbusDialog::closing_resumes_reading()
{
    QFETCH(int, row);
    QFETCH(QString, way);
    QFETCH(bool, send_first);
    MainUi &ui = ctx_->ui_app;
    ModbusDialog &dialog = ctx_->modbus_app;
    // Puts a read value in the cell first, because the dialog is expected to open with that text.
    emit ctx_->app_singal.singal_mbtable(row, 2, QStringLiteral("5"));
    ui.tableWidget->setCurrentCell(row, 2);
    // A leftover text, so that an empty status after opening proves it was cleared.
    dialog.label_3->setText(QStringLiteral("old"));
    QCOMPARE(state().send_flag, 1);

    State opened;
    State sending;
    QString value;
    QString status_opened;
    // Not empty on purpose: the later comparison with an empty text can only pass if the callback
    // replaced it.
    QString status_sent = QStringLiteral("not sent");
    bool shown = false;
    QTimer::singleShot(0, &dialog, [&] {
        shown = dialog.isVisible();
        opened = state();
        value = dialog.lineEdit->text();
        status_opened = dialog.label_3->text();
        if (send_first) {
            // Differs from the "5" the dialog opened with, so the data sent can only come from the
            // field as edited.
            dialog.lineEdit->setText(QStringLiteral("-1"));
            dialog.label_3->setText(QStringLiteral("old"));
            dialog.pushButton->click();
            sending = state();
            status_sent = dialog.label_3->text();
        }
        if (way == QLatin1String("close"))
            dialog.close();
        else if (way == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            emit ctx_->app_singal.singal_mb_s_close();
        if (dialog.isVisible())
            dialog.reject();  // never hang on a failure
    });
    emit ui.tableWidget->doubleClicked(ui.tableWidget->currentIndex());

    // A failed QVERIFY inside the callback would leave only the callback and keep the dialog open,
    // so the checks wait until here.
    QVERIFY(shown);
    QCOMPARE(value, QStringLiteral("5"));
    QCOMPARE(status_opened, QString());
    // Expected course of function code and flag: 0 and 0 while the dialog is open, 6 and 1 after
    // "发送" (Modbus write single register), then 3 and 1 after closing (read holding registers).
    QCOMPARE(opened.function_code, 0);
    QCOMPARE(opened.index, row);
    QCOMPARE(opened.send_flag, 0);
    if (send_first) {
        QCOMPARE(sending.function_code, 6);
        QCOMPARE(sending.data, QStringLiteral("-1"));
        QCOMPARE(sending.send_flag, 1);
        QCOMPARE(status_sent, QString());
    }
    const State after = state();
    QCOMPARE(after.function_code, 3);
    // The index stays on the chosen row, so reading goes on from there and not from the top of the
    // list.
    QCOMPARE(after.index, row);
    QCOMPARE(after.send_flag, 1);
    QVERIFY(!dialog.isVisible());
}

void TestModbusDialog::table_display_puts_centred_cells()
{
    QTableWidget *table = ctx_->ui_app.tableWidget;
    emit ctx_->app_singal.singal_mbtable(0, 2, QStringLiteral("1000"));
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("1000"));
    QCOMPARE(table->item(0, 2)->textAlignment(), int(Qt::AlignCenter));
    // A row outside the table changes nothing.
    emit ctx_->app_singal.singal_mbtable(3, 2, QStringLiteral("9"));
    // Valid rows are 0 to 2, so 3 and -1 are the nearest values outside on either side.
    emit ctx_->app_singal.singal_mbtable(-1, 2, QStringLiteral("9"));
    QCOMPARE(table->rowCount(), 3);
    QVERIFY(!table->item(1, 2));
}

void TestModbusDialog::status_slot_sets_the_status_text()
{
    emit ctx_->app_singal.singal_mb_06_code(QStringLiteral("发送中..."));
    QCOMPARE(ctx_->modbus_app.label_3->text(), QStringLiteral("发送中..."));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    TestModbusDialog test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_modbus_dialog.moc"
