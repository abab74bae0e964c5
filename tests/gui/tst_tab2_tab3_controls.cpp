// The handlers and display slots of tabs 2 and 3 in the window, without a port.
#include "app/app_context.h"
#include "test_support.h"

#include <QApplication>
#include <QMutexLocker>
#include <QtTest>
#include <memory>

// Drives the real window by setting controls, clicking buttons and emitting the display signal,
// then compares the widgets with the link state in ctx_->rx_data_app and with the snapshot of the
// controls. QtTest runs init before and cleanup after each test function and each data row, so no
// flag, caption or text carries over from one case to the next. The _data functions fill tables
// that the tests fetch by column name and type, so both must change together. Checks follow a
// click or emit directly, with no event loop between, and so rely on the handlers having run by
// then.
class TestTab2Tab3Controls : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void divisor_label_data();
    void divisor_label();
    void switch_buttons_start_and_stop_data();
    void switch_buttons_start_and_stop();
    void frequency_display_data();
    void frequency_display();
    void frequency_display_while_running();
    void snapshot_follows_controls();
    void periodic_box_sets_send_flag_on_tab3_only();
    void clean_send_text();
    void send_button_with_closed_port_logs_nothing();

private:
    // Declared before ctx_, so implicit destruction also removes the context first, the order
    // cleanup uses.
    std::unique_ptr<testsupport::ScratchDir> dir_;
    std::unique_ptr<AppContext> ctx_;
};

void TestTab2Tab3Controls::init()
{
    // The directory comes first, then the settings, then the context, so that the settings are in
    // place before start runs.
    dir_ = std::make_unique<testsupport::ScratchDir>();
    testsupport::write_form_settings();
    ctx_ = std::make_unique<AppContext>(*qApp);
    ctx_->start();
}

void TestTab2Tab3Controls::cleanup()
{
    ctx_.reset();
    dir_.reset();
}

void TestTab2Tab3Controls::divisor_label_data()
{
    QTest::addColumn<int>("divisor");
    QTest::addColumn<QString>("label");
    // The label shows 48 divided by the divisor, cut off rather than rounded: 48 / 7 = 6.857 gives
    // 6.85.
    QTest::newRow("7") << 7 << "6.85M";
    QTest::newRow("1") << 1 << "48.0M";
    QTest::newRow("99") << 99 << "0.48M";
    // Zero has no quotient, so the label takes a fixed text instead of a number.
    QTest::newRow("0 gives no frequency") << 0 << "无频率";
}

void TestTab2Tab3Controls::divisor_label()
{
    QFETCH(int, divisor);
    QFETCH(QString, label);
    MainUi &ui = ctx_->ui_app;
    QCOMPARE(ui.label_46->text(), QStringLiteral("3.00M"));  // the form's text until the first change
    ui.spinBox->setValue(divisor);
    QCOMPARE(ui.label_46->text(), label);
    QCOMPARE(ui.snapshot.values().divisor, divisor);
    // 48 / 16 is written 3.0M, unlike the form's 3.00M, so a match proves that the handler wrote
    // the label.
    ui.spinBox->setValue(16);
    QCOMPARE(ui.label_46->text(), QStringLiteral("3.0M"));
}

void TestTab2Tab3Controls::switch_buttons_start_and_stop_data()
{
    QTest::addColumn<bool>("threshold");
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("texts");  // idle caption, busy caption, started, stopped
    const QStringList chinese{"设置", "停止", "设置中...", "已停止"};
    const QStringList english{"Set", "Stop", "Setting...", "stopped"};
    QTest::newRow("threshold") << true << 0 << chinese;
    QTest::newRow("polarity") << false << 0 << chinese;
    QTest::newRow("threshold, English") << true << 1 << english;
}

void TestTab2Tab3Controls::switch_buttons_start_and_stop()
{
    QFETCH(bool, threshold);
    QFETCH(int, language);
    QFETCH(QStringList, texts);
    MainUi &ui = ctx_->ui_app;
    ComRevData &rev = ctx_->rx_data_app;
    ui.tabWidget->setCurrentIndex(2);
    ui.language_mode = language;
    QPushButton *button = threshold ? ui.pushButton_3 : ui.pushButton_4;
    // The language was set directly in the field, so the test puts the matching idle caption on
    // the button itself; the second click must bring it back.
    button->setText(texts[0]);
    // Copies the whole link state on each call, so every check sees the current flag of the
    // setting under test.
    auto flag = [&] {
        const LinkState s = rev.with_state([](const LinkState &s) { return s; });
        return threshold ? s.switch_output.threshold_flag : s.switch_output.kg_polarity_flag;
    };

    button->click();
    QCOMPARE(button->text(), texts[1]);
    QCOMPARE(ui.label_12->text(), texts[2]);
    QCOMPARE(flag(), 1);
    QCOMPARE(rev.CMD_Send_Falg.load(), 1);

    // The same button stops the operation: the setting's own flag and the shared send flag must
    // both fall back to 0.
    button->click();
    QCOMPARE(button->text(), texts[0]);
    QCOMPARE(ui.label_12->text(), texts[3]);
    QCOMPARE(flag(), 0);
    QCOMPARE(rev.CMD_Send_Falg.load(), 0);
}

void TestTab2Tab3Controls::frequency_display_data()
{
    QTest::addColumn<int>("language");
    // The frequency counts hundredths: 123 is shown as 1.23M, and 300 as 3.0M with one zero
    // dropped.
    QTest::addColumn<QVector<int>>("values");  // success, failure, step, status, frequency, run mode
    QTest::addColumn<QString>("line");
    QTest::newRow("before any operation") << 0 << QVector<int>{0, 0, 0, 0, 300, 0} << "状态显示：";
    QTest::newRow("selection done") << 0 << QVector<int>{10, 0, 0, 1, 300, 1} << "状态显示：选频成功当前频率 3.0M";
    QTest::newRow("selection done, English")
        << 1 << QVector<int>{10, 0, 0, 1, 300, 1} << "State:Successfully setFrequency  3.0M";
    // With run mode 3, status 0 reads as a failure; the first row has the same status but mode 0,
    // and shows the bare prefix.
    QTest::newRow("default failed") << 0 << QVector<int>{0, 0, 0, 0, 300, 3} << "状态显示：恢复默认失败";
    QTest::newRow("default failed, English")
        << 1 << QVector<int>{0, 0, 0, 0, 300, 3} << "State:Default restoration failed";
    QTest::newRow("query") << 0 << QVector<int>{0, 0, 0, 1, 123, 4} << "状态显示：查询成功当前频率 1.23M";
    QTest::newRow("custom ended with status 2") << 0 << QVector<int>{0, 0, 0, 2, 300, 2} << "状态显示：选频失败";
}

void TestTab2Tab3Controls::frequency_display()
{
    QFETCH(int, language);
    QFETCH(QVector<int>, values);
    QFETCH(QString, line);
    MainUi &ui = ctx_->ui_app;
    ui.language_mode = language;
    // Disabled beforehand, so that a button found enabled later can only have been enabled by the
    // display slot.
    ui.pushButton_32->setEnabled(false);
    ui.pushButton_33->setEnabled(false);
    emit ctx_->app_singal.singal_fre(values[0], values[1], values[2], values[3], values[4], values[5]);
    QCOMPARE(ui.label_47->text(), line);
    // No operation runs: the buttons are usable, except before the first one, when the
    // display leaves them alone.
    const bool idle = values[5] != 0;
    QCOMPARE(ui.pushButton_32->isEnabled(), idle);
    QCOMPARE(ui.pushButton_33->isEnabled(), idle);
    if (idle) {
        QCOMPARE(ui.pushButton_32->text(), language == 0 ? QStringLiteral("确定") : QStringLiteral("OK"));
        QCOMPARE(ui.pushButton_33->text(), language == 0 ? QStringLiteral("查询频率") : QStringLiteral("Fre Query"));
    }
}

void TestTab2Tab3Controls::frequency_display_while_running()
{
    MainUi &ui = ctx_->ui_app;
    ComRevData &rev = ctx_->rx_data_app;
    // Marks a selection as running in the link state itself, without the button's handler; this is
    // what separates this test from the table above.
    rev.with_state([](LinkState &s) { s.frequency.cmd_frequency(FreAuto, 0); });
    ui.pushButton_32->setEnabled(false);
    ui.pushButton_33->setEnabled(false);
    // A progress reply while the selection runs keeps the buttons disabled.
    emit ctx_->app_singal.singal_fre(3, 0, 1, 1, 300, 1);
    // 3 successes out of 10 make 30%.
    QCOMPARE(ui.label_47->text(), QStringLiteral("状态显示：选频中 30%"));
    QVERIFY(!ui.pushButton_32->isEnabled());
    QVERIFY(!ui.pushButton_33->isEnabled());
    // Status 2 gives a failure line in the table's last row, where nothing runs. Here the
    // selection still runs, so the line stays at in progress, and with no successes it carries no
    // percentage.
    emit ctx_->app_singal.singal_fre(0, 0, 1, 2, 300, 1);
    QCOMPARE(ui.label_47->text(), QStringLiteral("状态显示：选频中"));
    QVERIFY(!ui.pushButton_32->isEnabled());
}

void TestTab2Tab3Controls::snapshot_follows_controls()
{
    MainUi &ui = ctx_->ui_app;
    ui.lineEdit_3->setText(QStringLiteral("250"));
    ui.comboBox_4->setCurrentIndex(1);
    ui.spinBox->setValue(7);
    ui.textEdit_4->setPlainText(QStringLiteral("01 02"));
    ui.checkBox_4->setChecked(true);
    ui.checkBox_25->setChecked(true);
    // On a combo box that is not editable, this selects an entry only if one has exactly this
    // text; otherwise the selection stays as it was.
    ui.comboBox_5->setCurrentText(QStringLiteral("ModbusCRC16"));
    ui.checkBox_3->setChecked(true);
    ui.checkBox_29->setChecked(true);
    ui.lineEdit_27->setText(QStringLiteral("AA 55"));
    ui.lineEdit_4->setText(QStringLiteral("250"));

    const SnapshotValues v = ui.snapshot.values();
    QCOMPARE(v.threshold_text, QStringLiteral("250"));
    QCOMPARE(v.polarity_index, 1);
    QCOMPARE(v.divisor, 7);
    QCOMPARE(v.tx_text, QStringLiteral("01 02"));
    QVERIFY(v.hex_send);
    QVERIFY(v.add_verify);
    QCOMPARE(v.verify_kind, QStringLiteral("ModbusCRC16"));
    QVERIFY(v.hex_show);
    QVERIFY(v.stop_on_receive);
    QCOMPARE(v.expected_reply, QStringLiteral("AA 55"));
    // The period arrives as a parsed number in an optional, while the threshold above stays text;
    // an empty optional would fail here.
    QCOMPARE(v.tab3_period_ms, std::optional<int>(250));
}

void TestTab2Tab3Controls::periodic_box_sets_send_flag_on_tab3_only()
{
    MainUi &ui = ctx_->ui_app;
    ComRevData &rev = ctx_->rx_data_app;
    ui.tabWidget->setCurrentIndex(2);
    ui.checkBox_5->setChecked(true);
    QCOMPARE(rev.CMD_Send_Falg.load(), 0);
    ui.tabWidget->setCurrentIndex(3);  // selecting the tab clears the flag although the box is ticked
    QCOMPARE(rev.CMD_Send_Falg.load(), 0);
    // Setting a ticked box to ticked emits no signal, so it is cleared first to make the next line
    // a real change.
    ui.checkBox_5->setChecked(false);
    ui.checkBox_5->setChecked(true);
    QCOMPARE(rev.CMD_Send_Falg.load(), 1);
    ui.checkBox_5->setChecked(false);
    QCOMPARE(rev.CMD_Send_Falg.load(), 0);
}

void TestTab2Tab3Controls::clean_send_text()
{
    MainUi &ui = ctx_->ui_app;
    ui.textEdit_4->setPlainText(QStringLiteral("01 02"));
    ui.pushButton_26->click();
    // Qt treats a null QString and an empty one as equal, so this checks for no text at all.
    QCOMPARE(ui.textEdit_4->toPlainText(), QString());
    QCOMPARE(ui.snapshot.values().tx_text, QString());
}

void TestTab2Tab3Controls::send_button_with_closed_port_logs_nothing()
{
    MainUi &ui = ctx_->ui_app;
    ui.tabWidget->setCurrentIndex(3);
    ui.textEdit_4->setPlainText(QStringLiteral("01 02"));
    ui.pushButton_5->click();
    // Without this call an entry still waiting to be shown would be missed, and the comparison
    // below would pass regardless.
    ctx_->app_singal.flush_logs();  // what the log timer would show
    QCOMPARE(ui.textEdit_3->toPlainText(), QString());
}

int main(int argc, char *argv[])
{
    // The application object must exist before the tests run, since init dereferences qApp and
    // builds widgets.
    QApplication app(argc, argv);
    // Registers the compiled-in resources by hand, before the first window is built.
    Q_INIT_RESOURCE(resource);
    TestTab2Tab3Controls test;
    // The result is 0 only if no test failed, and becomes the exit code.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tab2_tab3_controls.moc"
