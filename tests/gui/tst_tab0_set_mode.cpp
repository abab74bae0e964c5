// The protocol dialog of tab 0: the list, what picking an entry changes at once,
// what OK confirms and what every other way of closing restores.
#include "app/app_context.h"
#include "protocols/measurement.h"
#include "test_support.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Keeps the box's own order, so comparing the result with a list checks positions as well as
// wording.
QStringList list_texts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Uses isHidden() rather than isVisible(), because isHidden() ignores hidden ancestors: the answer
// holds even when the main window or the tab is not on screen.
bool four_reading_view(MainUi &ui)
{
    return ui.label_3->text() == QStringLiteral("1：") && !ui.label_5->isHidden() && !ui.lcdNumber_4->isHidden();
}

}  // namespace

// QtTest calls init() and cleanup() around each test function and, for data-driven ones, around
// each row. Every row therefore starts from a new AppContext, and no confirmed entry carries over
// to the next.
class TestTab0SetMode : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void init();
    void cleanup();

    void list_offers_six_entries_without_mode_3();
    void start_state();
    void picking_an_entry_data();
    void picking_an_entry();
    void ok_confirms_entry_period_and_address();
    void other_closings_restore_the_entry_but_keep_the_fields_data();
    void other_closings_restore_the_entry_but_keep_the_fields();
    void field_without_number_keeps_value_in_effect_data();
    void field_without_number_keeps_value_in_effect();
    void returning_to_tab0_sets_the_confirmed_send_flag_data();
    void returning_to_tab0_sets_the_confirmed_send_flag();
    void dialog_is_centred_over_the_main_window();

private:
    // Opens the dialog through tab 0's "设置" button and runs `inside` while it is shown.
    bool with_dialog_open(const std::function<void(Tab0setMode &)> &inside);
    void pick(int index);
    void confirm(int index, const QString &period, const QString &address);

    // Declared before ctx_, so that implicit destruction also takes the context down first, in the
    // same order as cleanup().
    std::unique_ptr<testsupport::ScratchDir> dir_;
    std::unique_ptr<AppContext> ctx_;
};

void TestTab0SetMode::init()
{
    dir_ = std::make_unique<testsupport::ScratchDir>();
    ctx_ = std::make_unique<AppContext>(*qApp);
    ctx_->start();
    ctx_->ui_app.tabWidget->setCurrentIndex(0);
}

void TestTab0SetMode::cleanup()
{
    // The context goes before the directory it was started with, the reverse of init().
    ctx_.reset();
    dir_.reset();
}

// Returns true only if the dialog was visible when the timer fired and is closed again by the end.
// Callers wrap it in QVERIFY, so a button that opens nothing counts as a failure.
bool TestTab0SetMode::with_dialog_open(const std::function<void(Tab0setMode &)> &inside)
{
    Tab0setMode &dialog = ctx_->tab0set;
    bool shown = false;
    // Must be queued before the click: the click stays in the dialog's event loop until the dialog
    // closes, and the timer fires inside that loop. The captured references rely on this, since
    // they point at locals of this function.
    QTimer::singleShot(0, &dialog, [&] {
        // Recorded before `inside` runs, because `inside` normally closes the dialog.
        shown = dialog.isVisible();
        inside(dialog);
        if (dialog.isVisible())  // a test that forgot to close must not hang
            dialog.close();
    });
    ctx_->ui_app.pushButton_2->click();
    return shown && !dialog.isVisible();
}

// setCurrentIndex() does not emit activated(), which QComboBox reserves for a choice by the user,
// so the signal is emitted by hand to reach the code that reacts to a pick. It works whether or
// not the dialog is open.
void TestTab0SetMode::pick(int index)
{
    ctx_->tab0set.comboBox->setCurrentIndex(index);
    emit ctx_->tab0set.comboBox->activated(index);
}

// Goes through the real OK button. If OK is refused, the dialog stays visible and
// with_dialog_open() closes it, so the same helper also covers refused input. setText() works on
// disabled fields too, so both values can be given for any entry.
void TestTab0SetMode::confirm(int index, const QString &period, const QString &address)
{
    QVERIFY(with_dialog_open([&](Tab0setMode &dialog) {
        pick(index);
        dialog.lineEdit->setText(period);
        dialog.lineEdit_2->setText(address);
        dialog.pushButton->click();
    }));
}

void TestTab0SetMode::list_offers_six_entries_without_mode_3()
{
    const QStringList expected{"自动串口", "受控串口", "modbus监控", "Orvek协议", "一拖四自动", "一拖四受控"};
    QCOMPARE(list_texts(ctx_->tab0set.comboBox), expected);
    QCOMPARE(measurement_list_texts(0), expected);
    // findText() returns -1 when no entry matches.
    QCOMPARE(ctx_->tab0set.comboBox->findText(QStringLiteral("modbus处理值")), -1);
}

void TestTab0SetMode::start_state()
{
    Tab0setMode &dialog = ctx_->tab0set;
    QCOMPARE(dialog.use_mode, QStringLiteral("自动串口"));
    QCOMPARE(dialog.select_mode, 0);
    QCOMPARE(ctx_->ui_app.tab0_mode.load(), 0);
    // The period is held in seconds but edited in milliseconds: 0.5 here is the "500" in lineEdit.
    QCOMPARE(dialog.sendcmd_cycle, 0.5);
    QCOMPARE(dialog.slave_addr, 1);
    QCOMPARE(dialog.key_val, 0);
    QCOMPARE(dialog.lineEdit->text(), QStringLiteral("500"));
    QCOMPARE(dialog.lineEdit_2->text(), QStringLiteral("1"));
    QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), 0);
}

void TestTab0SetMode::picking_an_entry_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("send_flag");
    QTest::addColumn<bool>("period_enabled");
    QTest::addColumn<bool>("address_enabled");
    QTest::addColumn<bool>("four_view");
    // List index and mode differ: index 3 stands for mode 6, and no entry yields mode 3. In these
    // rows the period field is enabled exactly when the send flag is 1.
    QTest::newRow("自动串口") << 0 << 0 << 0 << false << false << false;
    QTest::newRow("受控串口") << 1 << 1 << 1 << true << false << false;
    QTest::newRow("modbus监控") << 2 << 2 << 0 << false << true << false;
    QTest::newRow("Orvek协议") << 3 << 6 << 1 << true << true << false;
    QTest::newRow("一拖四自动") << 4 << 4 << 0 << false << false << true;
    QTest::newRow("一拖四受控") << 5 << 5 << 1 << true << false << true;
}

void TestTab0SetMode::picking_an_entry()
{
    QFETCH(int, index);
    QFETCH(int, mode);
    QFETCH(int, send_flag);
    QFETCH(bool, period_enabled);
    QFETCH(bool, address_enabled);
    QFETCH(bool, four_view);
    // Start from a sending mode so that every flag value is a change.
    ctx_->rx_data_app.CMD_Send_Falg = 1 - send_flag;
    // The flag now holds the opposite of the expected value: 1 for a row expecting 0, and 0 for a
    // row expecting 1. A pick that left the flag alone would fail in either case.
    pick(index);
    Tab0setMode &dialog = ctx_->tab0set;
    QCOMPARE(dialog.select_mode, mode);
    QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), send_flag);
    QCOMPARE(dialog.lineEdit->isEnabled(), period_enabled);
    QCOMPARE(dialog.label_2->isEnabled(), period_enabled);
    QCOMPARE(dialog.lineEdit_2->isEnabled(), address_enabled);
    QCOMPARE(dialog.label_3->isEnabled(), address_enabled);
    QCOMPARE(four_reading_view(ctx_->ui_app), four_view);
    // Picking alone changes nothing in effect.
    QCOMPARE(ctx_->ui_app.tab0_mode.load(), 0);
    QCOMPARE(dialog.use_mode, QStringLiteral("自动串口"));
}

void TestTab0SetMode::ok_confirms_entry_period_and_address()
{
    // 255 is the highest address accepted; the field tests below show 256 being refused.
    confirm(3, QStringLiteral("200"), QStringLiteral("255"));
    Tab0setMode &dialog = ctx_->tab0set;
    QCOMPARE(dialog.use_mode, QStringLiteral("Orvek协议"));
    QCOMPARE(ctx_->ui_app.tab0_mode.load(), 6);
    QCOMPARE(dialog.sendcmd_cycle, 0.2);
    QCOMPARE(dialog.slave_addr, 255);
    QCOMPARE(dialog.key_val, 0);
    QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), 1);
    const SnapshotValues values = ctx_->ui_app.snapshot.values();
    QCOMPARE(values.sendcmd_cycle, 0.2);
    QCOMPARE(values.slave_addr, 255);
    // 9.0 is far from the confirmed 0.2, so the result cannot simply be that argument handed back.
    QCOMPARE(ctx_->rx_data_app.command_cycle(0, 9.0), 0.2);
}

void TestTab0SetMode::other_closings_restore_the_entry_but_keep_the_fields_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("close box") << "close";
    QTest::newRow("Escape") << "escape";
}

void TestTab0SetMode::other_closings_restore_the_entry_but_keep_the_fields()
{
    QFETCH(QString, way);
    // Entry 1 sends and has no four-reading view, while entry 4, picked below, is the opposite in
    // both. Restoring must therefore undo a visible change in the flag and in the view.
    confirm(1, QStringLiteral("500"), QStringLiteral("1"));
    QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), 1);

    // -1 is neither flag value, so the check after the dialog fails if the lambda never ran.
    int flag_while_picked = -1;
    QVERIFY(with_dialog_open([&](Tab0setMode &dialog) {
        pick(4);  // 一拖四自动: no trigger while it is picked
        flag_while_picked = ctx_->rx_data_app.CMD_Send_Falg.load();
        dialog.lineEdit->setText(QStringLiteral("300"));
        dialog.lineEdit_2->setText(QStringLiteral("9"));
        if (way == QLatin1String("cancel"))
            dialog.pushButton_2->click();
        else if (way == QLatin1String("close"))
            dialog.close();
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
    }));
    QCOMPARE(flag_while_picked, 0);

    Tab0setMode &dialog = ctx_->tab0set;
    QCOMPARE(dialog.comboBox->currentText(), QStringLiteral("受控串口"));
    QCOMPARE(dialog.select_mode, 1);
    QCOMPARE(ctx_->ui_app.tab0_mode.load(), 1);
    QCOMPARE(dialog.use_mode, QStringLiteral("受控串口"));
    QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), 1);
    QVERIFY(!four_reading_view(ctx_->ui_app));
    QVERIFY(dialog.lineEdit->isEnabled());
    QVERIFY(!dialog.lineEdit_2->isEnabled());
    // The fields are taken over as they stand.
    QCOMPARE(dialog.sendcmd_cycle, 0.3);
    // The address is taken over even though the restored entry leaves its field disabled.
    QCOMPARE(dialog.slave_addr, 9);
    QCOMPARE(dialog.key_val, 0);
}

void TestTab0SetMode::field_without_number_keeps_value_in_effect_data()
{
    // A field out of range refuses the OK and says why; closing the dialog then takes the
    // fields that hold a usable number, keeps the value in effect for the others, and
    // shows the values in effect again.
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("address");
    QTest::addColumn<double>("cycle");
    QTest::addColumn<int>("module");
    QTest::addColumn<bool>("refused");
    // The test first confirms 250 and 7, so a bad period leaves 0.25 in effect while the valid
    // address 3 is still taken.
    QTest::newRow("empty period") << ""
                                  << "3" << 0.25 << 3 << true;
    QTest::newRow("letters in period") << "12ab"
                                       << "3" << 0.25 << 3 << true;
    QTest::newRow("fraction period") << "1.5"
                                     << "3" << 0.25 << 3 << true;
    QTest::newRow("negative period") << "-5"
                                     << "3" << 0.25 << 3 << true;
    QTest::newRow("period 0 would flood") << "0"
                                          << "3" << 0.25 << 3 << true;
    // The reverse case: period 100 is taken as 0.1 and the address stays at 7.
    QTest::newRow("empty address") << "100"
                                   << "" << 0.1 << 7 << true;
    QTest::newRow("address beyond a byte") << "100"
                                           << "256" << 0.1 << 7 << true;
    QTest::newRow("negative address") << "100"
                                      << "-1" << 0.1 << 7 << true;
    // 0 is a valid address although 0 is refused as a period.
    QTest::newRow("address 0") << "100"
                               << "0" << 0.1 << 0 << false;
    QTest::newRow("address with blanks") << " 100 "
                                         << " 12 " << 0.1 << 12 << false;
}

void TestTab0SetMode::field_without_number_keeps_value_in_effect()
{
    QFETCH(QString, period);
    QFETCH(QString, address);
    QFETCH(double, cycle);
    QFETCH(int, module);
    QFETCH(bool, refused);
    confirm(3, QStringLiteral("250"), QStringLiteral("7"));
    // For a refused row, OK leaves the dialog open and the helper's close() ends it, which is when
    // the usable field is taken over.
    confirm(3, period, address);
    Tab0setMode &dialog = ctx_->tab0set;
    QCOMPARE(dialog.sendcmd_cycle, cycle);
    QCOMPARE(dialog.slave_addr, module);
    QCOMPARE(ctx_->ui_app.snapshot.values().slave_addr, module);
    // After a refusal the field shows the value in effect, for example 0.25 * 1000 as "250";
    // qRound() gives a whole number to print. After an accepted OK the text stays as typed, blanks
    // included.
    QCOMPARE(dialog.lineEdit->text(), refused ? QString::number(qRound(cycle * 1000)) : period);
    QCOMPARE(dialog.lineEdit_2->text(), refused ? QString::number(module) : address);
    QCOMPARE(ctx_->w_dialog.isVisible(), refused);
    ctx_->w_dialog.close();
}

void TestTab0SetMode::returning_to_tab0_sets_the_confirmed_send_flag_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("flag");
    QTest::newRow("受控串口 sends") << 1 << 1;
    QTest::newRow("modbus监控 listens") << 2 << 0;
    QTest::newRow("一拖四受控 sends") << 5 << 1;
}

void TestTab0SetMode::returning_to_tab0_sets_the_confirmed_send_flag()
{
    QFETCH(int, index);
    QFETCH(int, flag);
    confirm(index, QStringLiteral("500"), QStringLiteral("1"));
    ctx_->ui_app.tabWidget->setCurrentIndex(1);
    QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), 1);
    // Tab 1 has set the flag to 1 and tab 4 now sets it to 0, so a row expecting 1 passes only if
    // the return to tab 0 sets it again.
    ctx_->ui_app.tabWidget->setCurrentIndex(4);
    QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), 0);
    ctx_->ui_app.tabWidget->setCurrentIndex(0);
    QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), flag);
}

void TestTab0SetMode::dialog_is_centred_over_the_main_window()
{
    MainUi &ui = ctx_->ui_app;
    ui.move(100, 60);
    // The offset uses the dialog's size when it is placed, before it is shown.
    const QSize size = ctx_->tab0set.size();
    // int() drops the half pixel of an odd difference: with x 100 and widths 801 and 300, 100 +
    // 250.5 becomes 350.
    const QPoint expected(int(ui.x() + (ui.width() - size.width()) / 2.0),
                          int(ui.y() + (ui.height() - size.height()) / 2.0));
    QPoint at;
    QVERIFY(with_dialog_open([&](Tab0setMode &dialog) {
        // Read while the dialog is open, before the click on pushButton_2 closes it.
        at = dialog.pos();
        dialog.pushButton_2->click();
    }));
    QCOMPARE(at, expected);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Registers the resources explicitly, which Qt requires when they are linked in from a static
    // library. It has to happen before init() builds the first context.
    Q_INIT_RESOURCE(resource);
    TestTab0SetMode test;
    // qExec() returns 0 only if no test failed, and that becomes the exit code.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tab0_set_mode.moc"
