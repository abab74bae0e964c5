/*
 * Builds a fresh application context for each test and compares what the user sees right after
 * start-up with fixed values: tabs, texts, input limits, table contents and icon. A slot whose
 * name ends in _data fills a table, and Qt Test runs the slot of the same base name once per row.
 * init() and cleanup() surround each of those runs, so widget changes made in one row are gone in
 * the next. The last tab test also drives the window, to see how the chosen tab sets the send
 * flag. main() has to create the QApplication first, because init() hands it to the context.
 */
#include "app/app_context.h"
#include "link/link_flags.h"
#include "test_support.h"

#include <QApplication>
#include <QIntValidator>
#include <QtTest>
#include <memory>

// The main window as the program builds it: construction steps, start-up and the
// tab rule for the send flag.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void starts_on_tab4_with_tab6_hidden();
    void top_bar_and_counters();
    void validators_data();
    void validators();
    void register_table_is_read_only_with_placeholders();
    void constructor_settings();
    void one_reading_view_at_start();
    void send_flag_by_tab_data();
    void send_flag_by_tab();
    void icon_has_four_sizes();

private:
    // Declared before ctx_, so that implicit destruction, which runs in reverse order, also ends
    // the context before its directory, as cleanup() does.
    std::unique_ptr<testsupport::ScratchDir> dir_;
    std::unique_ptr<AppContext> ctx_;
};

void TestMainWindow::init()
{
    // The scratch directory has to exist before the context is built and started, since the
    // program works with relative paths such as ./setup.
    dir_ = std::make_unique<testsupport::ScratchDir>();
    ctx_ = std::make_unique<AppContext>(*qApp);
    ctx_->start();
}

void TestMainWindow::cleanup()
{
    // The context goes first, so that nothing in it is still alive when the directory it worked in
    // is removed.
    ctx_.reset();
    dir_.reset();
}

void TestMainWindow::starts_on_tab4_with_tab6_hidden()
{
    MainUi &ui = ctx_->ui_app;
    QCOMPARE(ui.tabWidget->count(), 7);
    QCOMPARE(ui.tabWidget->currentIndex(), 4);
    // select_tab is a separate atomic copy of the tab index, so it is compared on its own: the
    // widget could be right while the copy is stale.
    QCOMPARE(ui.select_tab.load(), 4);
    for (int i = 0; i < 6; ++i)
        QVERIFY2(ui.tabWidget->isTabVisible(i), qPrintable(QString::number(i)));
    // A hidden tab still counts, which is why count() gives 7 although only indices 0 to 5 can be
    // seen.
    QVERIFY(!ui.tabWidget->isTabVisible(6));
    QCOMPARE(ui.windowTitle(), QStringLiteral("Kestrum超声波传感器调试助手 V1.0.3.2 64bit"));
    QCOMPARE(ui.size(), QSize(781, 735));
    QCOMPARE(ui.program_mode, 0);
    QCOMPARE(ui.language_mode, 0);
}

void TestMainWindow::top_bar_and_counters()
{
    MainUi &ui = ctx_->ui_app;
    QStringList items;
    for (int i = 0; i < ui.comboBox_2->count(); ++i)
        items << ui.comboBox_2->itemText(i);
    // Comparing whole lists also pins the order and catches an extra entry.
    QCOMPARE(items,
             QStringList(
                 {"2400", "4800", "9600", "14400", "19200", "38400", "56000", "57600", "76800", "115200", "128000"}));
    QCOMPARE(ui.comboBox_2->currentText(), QStringLiteral("9600"));
    QVERIFY(!ui.comboBox_2->isEditable());
    QCOMPARE(ui.pushButton->text(), QStringLiteral("打开串口"));
    QCOMPARE(ui.label_14->text(), QStringLiteral("TX:"));
    QCOMPARE(ui.label_15->text(), QStringLiteral("RX:"));
    QCOMPARE(com_open_flag.load(), 0);
}

// Each upper limit is tested from both sides: 255 and 256, 65535 and 65536, 99 and 100. The first
// column is the object name of a field in the main window, except for "mb_list".
void TestMainWindow::validators_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("acceptable");
    const bool ok = true;
    const bool bad = false;
    QTest::newRow("slave 0") << "lineEdit"
                             << "0" << ok;
    QTest::newRow("slave 255") << "lineEdit"
                               << "255" << ok;
    QTest::newRow("slave 256") << "lineEdit"
                               << "256" << bad;
    QTest::newRow("slave letters") << "lineEdit"
                                   << "1a" << bad;
    QTest::newRow("slave negative") << "lineEdit"
                                    << "-1" << bad;
    QTest::newRow("time-out 0") << "lineEdit_2"
                                << "0" << ok;
    QTest::newRow("time-out 65535") << "lineEdit_2"
                                    << "65535" << ok;
    QTest::newRow("time-out 65536") << "lineEdit_2"
                                    << "65536" << bad;
    QTest::newRow("register count 0") << "mb_list"
                                      << "0" << ok;
    QTest::newRow("register count 99") << "mb_list"
                                       << "99" << ok;
    QTest::newRow("register count 100") << "mb_list"
                                        << "100" << bad;
}

void TestMainWindow::validators()
{
    QFETCH(QString, field);
    QFETCH(QString, input);
    QFETCH(bool, acceptable);
    // "mb_list" is a marker, not an object name: it stands for the count field of the model
    // editor, which lies outside the main window and whose member name, lineEdit, is used there
    // too.
    QLineEdit *edit =
        field == QLatin1String("mb_list") ? ctx_->mb_list.lineEdit : ctx_->ui_app.findChild<QLineEdit *>(field);
    // findChild() gives null for an unknown name; QVERIFY then leaves the test before the pointer
    // is used.
    QVERIFY(edit);
    QVERIFY(edit->validator());
    int pos = 0;
    // validate() has three results, and Intermediate counts as a refusal here just as Invalid
    // does. An input such as "256" may get either one.
    QCOMPARE(edit->validator()->validate(input, pos) == QValidator::Acceptable, acceptable);
}

void TestMainWindow::register_table_is_read_only_with_placeholders()
{
    QTableWidget *table = ctx_->ui_app.tableWidget;
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->columnCount(), 3);
    const QStringList addresses{"100", "101", "200"};
    const QStringList names{"处理值", "实时值", "从机地址"};
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(table->item(row, 0)->text(), addresses[row]);
        QCOMPARE(table->item(row, 1)->text(), names[row]);
        // item() is null for a cell that was never set, so this demands that no item exists, which
        // is stricter than an empty text.
        QVERIFY2(!table->item(row, 2), "value cells exist only once a value is read");
    }
}

void TestMainWindow::constructor_settings()
{
    MainUi &ui = ctx_->ui_app;
    QCOMPARE(ui.spinBox->value(), 16);
    QVERIFY(ui.radioButton_7->isChecked());
    QCOMPARE(ui.radioButton_7->text(), QStringLiteral("自动选频"));
    // isHidden() reports the widget's own hidden state, so the answer does not depend on which tab
    // is in front.
    QVERIFY(ui.groupBox_6->isHidden());
    QCOMPARE(ui.lineEdit_36->echoMode(), QLineEdit::Password);
    QVERIFY(ui.lineEdit_36->isClearButtonEnabled());
    QCOMPARE(ui.progressBar->value(), 0);
    // The signal is emitted by hand in place of a running job; the bar must have followed by the
    // time the emit returns.
    emit ui.progressChanged(37);
    QCOMPARE(ui.progressBar->value(), 37);
    QVERIFY(ui.lineEdit_24->isReadOnly());
    QVERIFY(ui.radioButton_2->isChecked());
    QVERIFY(!ui.horizontalSlider_2->isEnabled());
    QCOMPARE(ui.textEdit->focusPolicy(), Qt::NoFocus);
    QCOMPARE(ui.textEdit_2->focusPolicy(), Qt::NoFocus);
}

void TestMainWindow::one_reading_view_at_start()
{
    MainUi &ui = ctx_->ui_app;
    QCOMPARE(ui.label_3->text(), QString());
    // The two widgets have different classes, and a braced list in a range-for needs one common
    // type, hence the casts.
    for (QWidget *w : {static_cast<QWidget *>(ui.label_5), static_cast<QWidget *>(ui.lcdNumber_4)})
        QVERIFY(w->isHidden());
    QVERIFY(!ui.lcdNumber->isHidden());
    ui.distance_widget_show();
    QCOMPARE(ui.label_3->text(), QStringLiteral("1："));
    QVERIFY(!ui.label_7->isHidden());
    QVERIFY(!ui.lcdNumber_3->isHidden());
}

// Tab 4 appears twice with different button texts: there the text of pushButton_28 decides, "下载"
// giving 0 and "停止" giving 1.
void TestMainWindow::send_flag_by_tab_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("download_button");
    QTest::addColumn<int>("flag");
    QTest::newRow("measurement, mode 0") << 0 << "下载" << 0;
    QTest::newRow("modbus sweep") << 1 << "下载" << 1;
    QTest::newRow("parameters") << 2 << "下载" << 0;
    QTest::newRow("serial assistant") << 3 << "下载" << 0;
    QTest::newRow("upgrade idle") << 4 << "下载" << 0;
    QTest::newRow("upgrade downloading") << 4 << "停止" << 1;
    QTest::newRow("waveform") << 5 << "下载" << 1;
}

void TestMainWindow::send_flag_by_tab()
{
    QFETCH(int, tab);
    QFETCH(QString, download_button);
    QFETCH(int, flag);
    MainUi &ui = ctx_->ui_app;
    ui.pushButton_28->setText(download_button);
    // Starts from the opposite of the expected value, for example 0 when 1 is expected, so a pass
    // proves that the tab change wrote the flag.
    ctx_->rx_data_app.CMD_Send_Falg = 1 - flag;
    // QTabWidget sends no change signal when the index stays the same. The window starts on tab 4,
    // so both upgrade rows need the direct call.
    if (ui.tabWidget->currentIndex() == tab)
        ctx_->tab_changed_fun();
    else
        ui.tabWidget->setCurrentIndex(tab);
    QCOMPARE(ui.select_tab.load(), tab);
    QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), flag);
}

void TestMainWindow::icon_has_four_sizes()
{
    const QIcon icon = ctx_->ui_app.windowIcon();
    QVERIFY(!icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (const int side : {16, 32, 48, 256})
        QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Qt needs this call when the resource file is linked in from a static library; otherwise its
    // contents, such as icons, would not be found.
    Q_INIT_RESOURCE(resource);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_main_window.moc"
