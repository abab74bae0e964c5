// The language switch re-texts the window and keeps every state the texts carry.
#include "app/app_context.h"
#include "link/com_rev_data.h"
#include "model_setup.h"
#include "protocols/measurement.h"
#include "test_support.h"
#include "ui/language_page.h"
#include "wave/gui/wave_plot.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

// Clicks the two language radio buttons of a started AppContext and compares captions, titles,
// list entries and stored state before and after. Language 0 is Chinese and 1 is English. Qt Test
// runs init() and cleanup() around each test function and each data row, so a language or planted
// text from one row cannot reach the next. Most switches go through choose(), which also checks
// language_mode. Chinese literals pass through zh(), and the same text serves as the key for
// ui_text().
QString zh(const char *text) { return QString::fromUtf8(text); }

}  // namespace

class TestLanguageSwitch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void init();
    void cleanup();

    void two_state_buttons_data();
    void two_state_buttons();
    void same_language_changes_nothing();
    void capture_switches_keep_their_form_text();
    void chinese_captions_after_a_switch_back();
    void page_titles_and_window_title_data();
    void page_titles_and_window_title();
    void hidden_page_is_retitled();
    void choices_survive_without_their_handlers();
    void protocol_list_is_the_six_entries();
    void dialogs_follow();
    void plot_and_worker_follow();
    void developer_hint_replaces_the_result();

private:
    QAbstractButton *button(const QString &name) const;
    void choose(int language);

    // Declared before ctx_, so implicit destruction also removes the context first, the same order
    // cleanup() uses.
    std::unique_ptr<testsupport::ScratchDir> dir_;
    std::unique_ptr<AppContext> ctx_;
};

void TestLanguageSwitch::init()
{
    dir_ = std::make_unique<testsupport::ScratchDir>();
    // Both models must be written before start(): choices_survive_without_their_handlers() expects
    // one of them as the second entry of comboBox_3.
    QVERIFY(modelsetup::write_model(QStringLiteral("alpha"), modelsetup::sample_ini()));
    QVERIFY(modelsetup::write_model(QStringLiteral("beta"), modelsetup::sample_ini()));
    ctx_ = std::make_unique<AppContext>(*qApp);
    ctx_->start();
}

void TestLanguageSwitch::cleanup()
{
    // The context goes first, so it is never alive without its folder.
    ctx_.reset();
    dir_.reset();
}

QAbstractButton *TestLanguageSwitch::button(const QString &name) const
{
    // The search is by object name through all descendants of the window. An unknown name gives
    // null, so the caller checks the result before using it.
    return ctx_->ui_app.findChild<QAbstractButton *>(name);
}

// As the user does it: the group unchecks the other button.
void TestLanguageSwitch::choose(int language)
{
    QTest::mouseClick(language == 0 ? ctx_->ui_app.radioButton_5 : ctx_->ui_app.radioButton_6, Qt::LeftButton);
    // By default a failed QCOMPARE returns only from choose(). The test is marked failed, but the
    // calling function still runs on.
    QCOMPARE(ctx_->ui_app.language_mode, language);
}

void TestLanguageSwitch::two_state_buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("idle_key");
    QTest::addColumn<QString>("busy_key");
    QTest::addColumn<bool>("busy");
    const struct {
        const char *name, *idle, *busy;
    } buttons[] = {
        {"pushButton", "打开串口", "关闭串口"},  {"pushButton_3", "设置", "停止"},  {"pushButton_4", "设置", "停止"},
        {"pushButton_28", "下载", "停止"},       {"pushButton_30", "查询", "停止"}, {"pushButton_32", "确定", "选频中"},
        {"pushButton_33", "查询频率", "查询中"},
    };
    // Crosses seven buttons with two states into 14 rows, named for example "pushButton_3 busy".
    // The Chinese captions double as lookup keys.
    for (const auto &b : buttons)
        for (bool busy : {false, true})
            QTest::addRow("%s %s", b.name, busy ? "busy" : "idle")
                << QString(b.name) << zh(b.idle) << zh(b.busy) << busy;
}

// Chinese to English and back: the caption keeps its role in both directions.
void TestLanguageSwitch::two_state_buttons()
{
    QFETCH(QString, name);
    QFETCH(QString, idle_key);
    QFETCH(QString, busy_key);
    QFETCH(bool, busy);
    QAbstractButton *b = button(name);
    QVERIFY(b);
    const QString key = busy ? busy_key : idle_key;
    // The frequency display of the switch itself writes the idle captions while no
    // operation runs: the frequency buttons are busy only with one running.
    if (busy && (name == QLatin1String("pushButton_32") || name == QLatin1String("pushButton_33")))
        ctx_->rx_data_app.with_state([](LinkState &s) { s.frequency.frequency_flag = 1; });
    // The caption is planted without pressing the button. In the row "pushButton_3 busy" it starts
    // as 停止, so after choose(1) the English text for 停止 must appear and not the one for 设置.
    b->setText(ui_text(key, 0));
    choose(1);
    QCOMPARE(b->text(), ui_text(key, 1));
    choose(0);
    QCOMPARE(b->text(), ui_text(key, 0));
}

void TestLanguageSwitch::same_language_changes_nothing()
{
    MainUi &ui = ctx_->ui_app;
    ui.label_44->setText(zh("密码不正确"));
    // The V9 suffix acts as a sentinel: a real switch resets this label to its bare caption, so a
    // surviving suffix proves that no re-texting took place.
    ui.label_40->setText(zh("软件版本：V9"));
    QTest::mouseClick(ui.radioButton_5, Qt::LeftButton);
    QCOMPARE(ui.language_mode, 0);
    QCOMPARE(ui.label_44->text(), zh("密码不正确"));
    QCOMPARE(ui.label_40->text(), zh("软件版本：V9"));
    choose(1);
    // The real switch above has replaced the planted hint, so a new one is needed before clicking
    // the language already in effect.
    ui.label_44->setText(QStringLiteral("Wrong password"));
    QTest::mouseClick(ui.radioButton_6, Qt::LeftButton);
    QCOMPARE(ui.language_mode, 1);
    QCOMPARE(ui.label_44->text(), QStringLiteral("Wrong password"));
}

void TestLanguageSwitch::capture_switches_keep_their_form_text()
{
    MainUi &ui = ctx_->ui_app;
    choose(1);
    // These captions stay Chinese in English mode, while checkBox_26 shows English text. A
    // translation added for one of them would fail here.
    QCOMPARE(ui.checkBox_2->text(), zh("保存数据"));
    QCOMPARE(ui.checkBox_30->text(), zh("保存数据"));
    QCOMPARE(ui.pushButton_34->text(), zh("清除接收"));
    QCOMPARE(ui.pushButton_35->text(), zh("清除接收"));
    QCOMPARE(ui.checkBox_26->text(), QStringLiteral("SaveData"));
    QCOMPARE(ui.radioButton_5->text(), zh("中文"));
    QCOMPARE(ui.radioButton_6->text(), QStringLiteral("Enlish"));
}

void TestLanguageSwitch::chinese_captions_after_a_switch_back()
{
    MainUi &ui = ctx_->ui_app;
    ui.label_40->setText(zh("软件版本：V1.2"));
    ui.label_38->setText(zh("型号：KS-100"));
    choose(1);
    // The value after the colon is dropped along with the old caption: 型号：KS-100 becomes just
    // "Model:".
    QCOMPARE(ui.label_38->text(), QStringLiteral("Model:"));
    QCOMPARE(ui.label_24->text(), QStringLiteral("State:"));
    choose(0);
    QCOMPARE(ui.label_40->text(), zh("软件版本："));
    QCOMPARE(ui.label_24->text(), zh("状态显示："));
    // The two leading spaces belong to the expected caption.
    QCOMPARE(ui.label_2->text(), zh("  波特率"));
}

void TestLanguageSwitch::page_titles_and_window_title_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("window");
    // The titles stand in tab index order, 0 to 6, because the test compares them by position.
    QTest::newRow("English") << 1 << QStringList{"Distance",         "Modbus Protocol",  "Parameter Setting",
                                                 "Serial Assistant", "Firmware Upgrade", "Wave",
                                                 "Debug Mode"}
                             << "Orvek Sensor Assistant V1.0.3.2 64bit";
    QTest::newRow("Chinese") << 0 << QStringList{zh("测量值"),   zh("modbus协议"), zh("参数设置"), zh("串口助手"),
                                                 zh("固件升级"), zh("波形显示"),   zh("开发模式")}
                             << zh("Kestrum超声波传感器调试助手 V1.0.3.2 64bit");
}

void TestLanguageSwitch::page_titles_and_window_title()
{
    QFETCH(int, language);
    QFETCH(QStringList, titles);
    QFETCH(QString, window);
    // The Chinese row goes through English first. Clicking Chinese at the start would change
    // nothing and would only check the initial titles.
    choose(1);
    if (language == 0)
        choose(0);
    for (int i = 0; i < titles.size(); ++i)
        QCOMPARE(ctx_->ui_app.tabWidget->tabText(i), titles[i]);
    QCOMPARE(ctx_->ui_app.windowTitle(), window);
}

void TestLanguageSwitch::hidden_page_is_retitled()
{
    MainUi &ui = ctx_->ui_app;
    // Guards the premise: with page 6 visible, the test would say nothing about hidden pages.
    QVERIFY(!ui.tabWidget->isTabVisible(6));
    choose(1);
    QCOMPARE(ui.tabWidget->tabText(ui.tabWidget->indexOf(ui.tab_7)), QStringLiteral("Debug Mode"));
    QCOMPARE(ui.label_43->text(), QStringLiteral("Password"));
}

// The polarity, the model and the measurement mode stay; no handler of a rebuilt list
// runs, so nothing starts on the wire.
void TestLanguageSwitch::choices_survive_without_their_handlers()
{
    MainUi &ui = ctx_->ui_app;
    ui.comboBox_4->setCurrentIndex(1);
    // The second listed model, whichever the folder lists second.
    const QString second = ui.comboBox_3->itemText(1);
    QVERIFY(second == QLatin1String("alpha") || second == QLatin1String("beta"));
    ui.comboBox_3->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), so the selection step is called directly.
    ctx_->file_app.select_file();
    ctx_->tab0set.comboBox->setCurrentIndex(3);
    ctx_->tab0set.ok_button();
    const int mode = ctx_->tab0set.select_mode;
    QCOMPARE(ui.tab0_mode.load(), mode);
    // Cleared after the setup, so a non-zero value in the loop can only have been set since then.
    ctx_->rx_data_app.CMD_Send_Falg = 0;

    // activated() reports user choices only. The spies would therefore catch a rebuild that
    // imitates one, and they start after the setup to count the switches alone.
    QSignalSpy polarity(ui.comboBox_4, QOverload<int>::of(&QComboBox::activated));
    QSignalSpy model(ui.comboBox_3, QOverload<int>::of(&QComboBox::activated));
    QSignalSpy protocol(ctx_->tab0set.comboBox, QOverload<int>::of(&QComboBox::activated));
    // Covers both directions, then a second rebuild into English.
    for (int language : {1, 0, 1}) {
        choose(language);
        QCOMPARE(ui.comboBox_4->currentIndex(), 1);
        QCOMPARE(ui.comboBox_4->currentText(), ui_text(zh("负输出"), language));
        QCOMPARE(ui.comboBox_3->currentText(), second);
        // The last entry is the translated "add model" item, while the model names above it stay
        // as they are.
        QCOMPARE(ui.comboBox_3->itemText(ui.comboBox_3->count() - 1), ui_text(zh("添加型号"), language));
        QCOMPARE(ctx_->file_app.openfile_name, second);
        QCOMPARE(ctx_->tab0set.comboBox->currentIndex(), 3);
        QCOMPARE(ctx_->tab0set.select_mode, mode);
        QCOMPARE(ui.tab0_mode.load(), mode);
        // The stored text follows the language although index 3 and select_mode stay fixed.
        QCOMPARE(ctx_->tab0set.use_mode, measurement_list_texts(language).at(3));
        QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), 0);
    }
    QCOMPARE(polarity.count(), 0);
    QCOMPARE(model.count(), 0);
    QCOMPARE(protocol.count(), 0);
    QCOMPARE(ui.snapshot.values().polarity_index, 1);
}

void TestLanguageSwitch::protocol_list_is_the_six_entries()
{
    choose(1);
    QComboBox *list = ctx_->tab0set.comboBox;
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->itemText(i);
    // Comparing the whole list also catches a rebuild that appends to the old entries, since the
    // count would exceed six.
    QCOMPARE(
        shown,
        QStringList({"Uart Auto", "Uart Ctrl", "modbus", "Orvek Protocol", "Four in one auto", "Four in one ctrl"}));
}

void TestLanguageSwitch::dialogs_follow()
{
    // None of the dialogs is opened here, so their texts must change with the switch itself and
    // not when they are next shown.
    choose(1);
    QCOMPARE(ctx_->tab0set.windowTitle(), QStringLiteral("Set"));
    QCOMPARE(ctx_->tab0set.label_2->text(), QStringLiteral("period ms"));
    QCOMPARE(ctx_->tab0set.pushButton_2->text(), QStringLiteral("Cancel"));
    QCOMPARE(ctx_->mb_list.windowTitle(), QStringLiteral("Add Model"));
    QCOMPARE(ctx_->mb_list.tableWidget->horizontalHeaderItem(0)->text(), QStringLiteral("Reg Type"));
    QCOMPARE(ctx_->mb_list.label_2->text(), QStringLiteral("Save Name"));
    QCOMPARE(ctx_->modbus_app.windowTitle(), QStringLiteral("Send"));
    QCOMPARE(ctx_->modbus_app.label->text(), QStringLiteral("Value"));
    QCOMPARE(ctx_->ui_app.tableWidget->horizontalHeaderItem(0)->text(), QStringLiteral("Reg Address"));
    QCOMPARE(ctx_->ui_app.label_47->text(), QStringLiteral("State:"));
}

void TestLanguageSwitch::plot_and_worker_follow()
{
    choose(1);
    // Read straight after the click without waiting, so the snapshot and the plot must be up to
    // date by the time choose() returns.
    QCOMPARE(ctx_->ui_app.snapshot.values().language_mode, 1);
    QCOMPARE(ctx_->ui_app.fig->language(), 1);
    choose(0);
    QCOMPARE(ctx_->ui_app.snapshot.values().language_mode, 0);
    QCOMPARE(ctx_->ui_app.fig->language(), 0);
}

void TestLanguageSwitch::developer_hint_replaces_the_result()
{
    MainUi &ui = ctx_->ui_app;
    // The same text survives a click on the current language. A real switch replaces it with the
    // general prompt, not with a translation of the failure message.
    ui.label_44->setText(zh("密码不正确"));
    choose(1);
    QCOMPARE(ui.label_44->text(), QStringLiteral("Please enter the correct password"));
}

// Supplies main() with the QApplication that init() passes on as qApp.
QTEST_MAIN(TestLanguageSwitch)
#include "tst_language_switch.moc"
