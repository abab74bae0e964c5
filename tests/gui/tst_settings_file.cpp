// config.ini: every key written on close and restored at start, with its fallbacks;
// a damaged or unwritable file never stops the program or loses the old file.
#include "app/app_context.h"
#include "fifo_watch.h"
#include "model_setup.h"
#include "no_file.h"
#include "protocols/measurement.h"
#include "settings/config_file.h"
#include "settings/gui/settings_file.h"
#include "settings/whole_file.h"
#include "small_disk.h"
#include "test_support.h"
#include "ui/gui/notice_line.h"
#include "ui/language_page.h"
#include "ui/own_texts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

QString zh(const char *text) { return QString::fromUtf8(text); }

// Has to run before start(), which reads the file. The checks return from this helper alone: a
// failure here is recorded, but the calling test goes on to its next line.
void write_file(const QByteArray &bytes)
{
    QFile file(QStringLiteral("config.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// A missing file and an empty one both give an empty array, so a test that compares two reads
// should first make sure that the first one holds something.
QByteArray read_file(const QString &path = QStringLiteral("config.ini"))
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The part of a text of the table before its first place holder.
QString lead(const char *key, int language)
{
    // Without a place holder indexOf() gives -1, and left(-1) returns the whole text, so the
    // helper also serves texts that take no argument.
    const QString form = own_text(key, language);
    return form.left(form.indexOf(QLatin1Char('%')));
}

// Qt does not let the checked button of an auto-exclusive group be unchecked by setChecked(false).
// The exclusivity is lifted for the one call and put back, so that the button behaves as before
// afterwards.
void set_continue(MainUi &ui, bool on)
{
    ui.radioButton->setAutoExclusive(false);
    ui.radioButton->setChecked(on);
    ui.radioButton->setAutoExclusive(true);
}

}  // namespace

// Tests the settings by what a user would see: a config.ini is put in place or left out, start()
// reads it, the widgets are compared or changed, and restart() closes the window and builds a new
// context from the saved file. init() prepares the folder and two models but does not start the
// program, because many tests must write the file first. The failure tests put something in the
// way of the file, or fill the disk, and then check the notice and that the old content is still
// there.
class TestSettingsFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void init();
    void cleanup();

    void every_key_round_trips();
    void keys_are_spelled_as_stored();
    void missing_file_gives_the_fallbacks();
    void add_model_entry_keeps_the_stored_model();
    void empty_file_field_keeps_the_stored_path();
    void chinese_file_read_in_english();
    void rich_text_comes_back_as_characters();
    void stored_tab_data();
    void stored_tab();
    void unknown_entries_keep_the_selection();
    void speed_switch_off_keeps_the_slider_disabled();
    void booleans_data();
    void booleans();
    void damaged_file_data();
    void damaged_file();
    void unwritable_file_keeps_the_old_one();
    void read_only_folder_keeps_the_old_file();
    void unreadable_file_is_said_at_start_data();
    void unreadable_file_is_said_at_start();
    void unwritable_file_is_said_before_the_window_goes_data();
    void unwritable_file_is_said_before_the_window_goes();
    void long_send_text_is_cut_and_said_data();
    void long_send_text_is_cut_and_said();
    void closing_on_a_full_disk_keeps_the_old_file_and_says_so_data();
    void closing_on_a_full_disk_keeps_the_old_file_and_says_so();
    void what_is_no_file_is_neither_read_nor_written_data();
    void what_is_no_file_is_neither_read_nor_written();

private:
    // Runs one test function of this program as the user nobody and checks that it passed.
    void run_as_nobody(const QString &function);
    void start();
    void restart();
    // Valid after start(), since ctx_ is null before. A reference or pointer to a widget dies with
    // restart(), so tests that compare across it keep copies of the texts.
    MainUi &ui() { return ctx_->ui_app; }

    // Declared before the context, so it is destroyed after it, the same order as in cleanup().
    std::unique_ptr<testsupport::ScratchDir> dir_;
    std::unique_ptr<AppContext> ctx_;
};

// The two models give the model list a second entry for the tests that select index 1 and expect
// it back.
void TestSettingsFile::init()
{
    dir_ = std::make_unique<testsupport::ScratchDir>();
    QVERIFY(modelsetup::write_model(QStringLiteral("alpha"), modelsetup::sample_ini()));
    QVERIFY(modelsetup::write_model(QStringLiteral("beta"), modelsetup::sample_ini()));
}

// A test may end without having started a context; resetting an empty pointer does nothing.
void TestSettingsFile::cleanup()
{
    ctx_.reset();
    dir_.reset();
}

// The new context is built before the assignment would drop an old one, so a test that starts a
// second time has to reset ctx_ first.
void TestSettingsFile::start()
{
    ctx_ = std::make_unique<AppContext>(*qApp);
    ctx_->start();
}

// Closing the window saves; a fresh context reads the file.
void TestSettingsFile::restart()
{
    // The close has to come before the reset, since it is the close that writes the file. The
    // reset comes before start() so that the old and the new context do not exist side by side.
    ui().close();
    ctx_.reset();
    start();
}

// The values set here differ from the fallbacks that missing_file_gives_the_fallbacks() expects. A
// key that was not written, or not read, therefore shows up as its fallback and fails the
// comparison.
void TestSettingsFile::every_key_round_trips()
{
    start();
    // The language is switched before the lists are touched, so the entries are chosen, and
    // stored, by their English texts.
    QTest::mouseClick(ui().radioButton_6, Qt::LeftButton);
    ui().comboBox_2->setCurrentText(QStringLiteral("115200"));
    ui().checkBox->setChecked(true);
    ctx_->tab0set.comboBox->setCurrentIndex(4);
    ui().lineEdit->setText(QStringLiteral("17"));
    ui().lineEdit_2->setText(QStringLiteral("750"));
    ui().comboBox_3->setCurrentIndex(1);
    const QString second = ui().comboBox_3->currentText();
    ui().tabWidget->setCurrentIndex(2);
    ui().checkBox_3->setChecked(false);
    ui().checkBox_26->setChecked(false);
    ui().checkBox_4->setChecked(false);
    ui().lineEdit_4->setText(QStringLiteral("250"));
    ui().checkBox_25->setChecked(false);
    ui().comboBox_5->setCurrentIndex(1);
    ui().textEdit_4->setPlainText(QStringLiteral("01 03 00 00"));
    ui().lineEdit_26->setText(QStringLiteral("128"));
    ui().comboBox_6->setCurrentIndex(2);
    ui().horizontalSlider->setValue(1);
    ui().checkBox_28->setChecked(false);
    set_continue(ui(), false);
    ui().lineEdit_24->setText(QDir::current().filePath(QStringLiteral("fw/image.bin")));
    ui().lineEdit_27->setText(QStringLiteral("AA55"));
    // Looks up the mode that belongs to the fifth entry of the English list. The optional is
    // dereferenced unchecked, so this entry must map to a mode.
    const int mode = *measurement_mode_for_text(measurement_list_texts(1).at(4), 1);
    // Choosing the entry in the combo box has not changed select_mode yet. When it equals the mode
    // after the restart, that can therefore come from the restored setting alone.
    QVERIFY(mode != ctx_->tab0set.select_mode);

    restart();
    QVERIFY(ui().radioButton_6->isChecked());
    QCOMPARE(ui().language_mode, 1);
    QCOMPARE(ui().tabWidget->tabText(0), QStringLiteral("Distance"));
    QCOMPARE(ui().comboBox_2->currentText(), QStringLiteral("115200"));
    QVERIFY(ui().checkBox->isChecked());
    QCOMPARE(ctx_->tab0set.comboBox->currentText(), QStringLiteral("Four in one auto"));
    QCOMPARE(ctx_->tab0set.select_mode, mode);
    QCOMPARE(ui().lineEdit->text(), QStringLiteral("17"));
    QCOMPARE(ui().lineEdit_2->text(), QStringLiteral("750"));
    QCOMPARE(ui().comboBox_3->currentText(), second);
    // The name that the file part works with must follow the restored selection, not just the text
    // on the screen.
    QCOMPARE(ctx_->file_app.openfile_name, second);
    QCOMPARE(ui().tabWidget->currentIndex(), 2);
    QVERIFY(!ui().checkBox_3->isChecked());
    QVERIFY(!ui().checkBox_26->isChecked());
    QVERIFY(!ui().checkBox_4->isChecked());
    QCOMPARE(ui().lineEdit_4->text(), QStringLiteral("250"));
    QVERIFY(!ui().checkBox_25->isChecked());
    QCOMPARE(ui().comboBox_5->currentText(), QStringLiteral("ModbusCRC16"));
    QCOMPARE(ui().textEdit_4->toPlainText(), QStringLiteral("01 03 00 00"));
    QCOMPARE(ui().lineEdit_26->text(), QStringLiteral("128"));
    QCOMPARE(ui().comboBox_6->currentText(), QStringLiteral("256"));
    QCOMPARE(ui().horizontalSlider->value(), 1);
    QVERIFY(!ui().checkBox_28->isChecked());
    QVERIFY(!ui().horizontalSlider->isEnabled());
    QVERIFY(!ui().radioButton->isChecked());
    // The stored path comes back as its folder, and the field itself stays empty: fw/image.bin
    // gives fw.
    QCOMPARE(ui().fileware_path, QDir::current().filePath(QStringLiteral("fw")));
    QCOMPARE(ui().lineEdit_24->text(), QString());
    QCOMPARE(ui().lineEdit_27->text(), QStringLiteral("AA55"));
}

void TestSettingsFile::keys_are_spelled_as_stored()
{
    start();
    // Filled in because an empty field stores no new path, and this test needs fileware_path to be
    // among the keys.
    ui().lineEdit_24->setText(QStringLiteral("/fw/a.bin"));
    ui().close();
    QSettings file(QStringLiteral("config.ini"), QSettings::IniFormat);
    const QStringList keys{"language_set",      "Baudrate",
                           "singlewire",        "proctol",
                           "modbus_adr",        "modbus_period",
                           "openfile_name",     "tab_num",
                           "HEX_rxcheckBox",    "tab3_save_checkBox",
                           "HEX_txcheckBox",    "timming_tx",
                           "verity_checkBox",   "verity_comboBox",
                           "tx_edit",           "download_addr",
                           "download_pake_len", "ajust_download_speed",
                           "ajust_speed_sw",    "continue_download",
                           "fileware_path",     "rev_cmd_cal"};
    // Guards the list itself: a key added to or dropped from it without thought changes the count.
    QCOMPARE(keys.size(), 22);
    // Both lists are sorted because the order of allKeys() is not the order of the list above.
    // Comparing them whole also catches a key too many, not just a missing one.
    QStringList stored = file.allKeys();
    stored.sort();
    QStringList expected = keys;
    expected.sort();
    QCOMPARE(stored, expected);
    // Booleans are stored as the words true and false, which booleans() relies on when it writes
    // other words in their place.
    QCOMPARE(file.value("language_set").toString(), QStringLiteral("false"));
    QCOMPARE(file.value("tab_num").toString(), QStringLiteral("4"));
    // The model is stored by the text of its entry, not by its index, so it can still be found
    // when the list changes.
    QCOMPARE(file.value("openfile_name").toString(), ui().comboBox_3->itemText(0));
    // QSettings keeps keys without a group under [General] in an INI file and lists them without
    // that prefix.
    QVERIFY(read_file().startsWith("[General]"));
}

// No config.ini is written before the start. The tests for unknown entries and damaged files
// expect the same values, so a changed fallback has to be changed there as well.
void TestSettingsFile::missing_file_gives_the_fallbacks()
{
    start();
    QVERIFY(ui().radioButton_5->isChecked());
    QCOMPARE(ui().language_mode, 0);
    QCOMPARE(ui().comboBox_2->currentText(), QStringLiteral("9600"));
    QVERIFY(!ui().checkBox->isChecked());
    QCOMPARE(ctx_->tab0set.comboBox->currentIndex(), 0);
    // Text fields keep the form's starting values: a first run polls and sends at once.
    QCOMPARE(ui().lineEdit->text(), QStringLiteral("1"));
    QCOMPARE(ui().lineEdit_2->text(), QStringLiteral("500"));
    QCOMPARE(ui().comboBox_3->currentIndex(), 0);
    QCOMPARE(ui().tabWidget->currentIndex(), 4);
    QVERIFY(ui().checkBox_3->isChecked());
    QVERIFY(ui().checkBox_26->isChecked());
    QVERIFY(ui().checkBox_4->isChecked());
    QVERIFY(ui().checkBox_25->isChecked());
    QCOMPARE(ui().lineEdit_4->text(), QStringLiteral("100"));
    QCOMPARE(ui().comboBox_5->currentText(), QStringLiteral("ADD8"));
    QCOMPARE(ui().textEdit_4->toPlainText(), QString());
    QCOMPARE(ui().lineEdit_26->text(), QStringLiteral("255"));
    QCOMPARE(ui().comboBox_6->currentText(), QStringLiteral("1024"));
    QCOMPARE(ui().horizontalSlider->value(), 0);
    QVERIFY(ui().checkBox_28->isChecked());
    QVERIFY(ui().horizontalSlider->isEnabled());
    QVERIFY(ui().radioButton->isChecked());
    QCOMPARE(ui().fileware_path, QString());
    QCOMPARE(ui().lineEdit_27->text(), QStringLiteral("12345678"));
    QCOMPARE(ui().windowTitle(), zh("Kestrum超声波传感器调试助手 V1.0.3.2 64bit"));
}

void TestSettingsFile::add_model_entry_keeps_the_stored_model()
{
    start();
    ui().comboBox_3->setCurrentIndex(1);
    const QString second = ui().comboBox_3->currentText();
    // The first restart puts the second model into the file. What follows must not overwrite it.
    restart();
    QCOMPARE(ui().comboBox_3->currentText(), second);
    QTest::mouseClick(ui().radioButton_6, Qt::LeftButton);
    // The last entry of the list is not a model but the command to add one. Closing with it
    // selected must leave openfile_name at the model stored before.
    ui().comboBox_3->setCurrentIndex(ui().comboBox_3->count() - 1);
    QCOMPARE(ui().comboBox_3->currentText(), QStringLiteral("Add Model"));
    restart();
    QCOMPARE(QSettings(QStringLiteral("config.ini"), QSettings::IniFormat).value("openfile_name").toString(), second);
    QCOMPARE(ui().comboBox_3->currentText(), second);
}

void TestSettingsFile::empty_file_field_keeps_the_stored_path()
{
    start();
    ui().lineEdit_24->setText(QStringLiteral("/images/v2/fw.bin"));
    restart();
    QCOMPARE(ui().fileware_path, QStringLiteral("/images/v2"));
    QCOMPARE(ui().lineEdit_24->text(), QString());
    // This close happens with the file field empty. It must carry the stored path over whole: the
    // file keeps /images/v2/fw.bin, although the program itself shows just the folder /images/v2.
    restart();
    QCOMPARE(QSettings(QStringLiteral("config.ini"), QSettings::IniFormat).value("fileware_path").toString(),
             QStringLiteral("/images/v2/fw.bin"));
    QCOMPARE(ui().fileware_path, QStringLiteral("/images/v2"));
}

// Written in Chinese, then English chosen in the file: the same entries in English.
void TestSettingsFile::chinese_file_read_in_english()
{
    start();
    ctx_->tab0set.comboBox->setCurrentIndex(1);
    ui().comboBox_3->setCurrentIndex(1);
    const QString second = ui().comboBox_3->currentText();
    ui().close();
    QCOMPARE(QSettings(QStringLiteral("config.ini"), QSettings::IniFormat).value("proctol").toString(), zh("受控串口"));
    // Edited after the close, because the close writes the file and would overwrite the change.
    // The temporary QSettings writes its value when it is destroyed at the end of this statement,
    // before the next context reads it.
    QSettings(QStringLiteral("config.ini"), QSettings::IniFormat).setValue("language_set", true);
    ctx_.reset();
    start();
    QCOMPARE(ui().language_mode, 1);
    // The file holds the Chinese text of the entry, while the list is now filled in English, so
    // the entry has to be found by its meaning in both languages.
    QCOMPARE(ctx_->tab0set.comboBox->currentText(), QStringLiteral("Uart Ctrl"));
    QCOMPARE(ctx_->tab0set.select_mode, 1);
    QCOMPARE(ui().comboBox_3->currentText(), second);
    QCOMPARE(ui().comboBox_3->itemText(ui().comboBox_3->count() - 1), QStringLiteral("Add Model"));
    QCOMPARE(ui().pushButton->text(), QStringLiteral("Open Port"));
    QCOMPARE(ui().windowTitle(), QStringLiteral("Orvek Sensor Assistant V1.0.3.2 64bit"));
}

void TestSettingsFile::rich_text_comes_back_as_characters()
{
    start();
    // Text that looks like markup. Restored as rich text it would come back as a bold 1 without
    // its tags.
    ui().textEdit_4->setPlainText(QStringLiteral("<b>1</b>"));
    restart();
    QCOMPARE(ui().textEdit_4->toPlainText(), QStringLiteral("<b>1</b>"));
}

void TestSettingsFile::stored_tab_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("current");
    // Tab 6 exists but is hidden, so a stored 6 opens its neighbour 5. A number outside the tabs,
    // such as 9 or -1, goes to the fallback 4 instead.
    QTest::newRow("6 opens 5") << QByteArray("6") << 5;
    QTest::newRow("5") << QByteArray("5") << 5;
    QTest::newRow("1") << QByteArray("1") << 1;
    QTest::newRow("outside the tabs") << QByteArray("9") << 4;
    QTest::newRow("negative") << QByteArray("-1") << 4;
    QTest::newRow("no number") << QByteArray("two") << 4;
}

void TestSettingsFile::stored_tab()
{
    QFETCH(QByteArray, value);
    QFETCH(int, current);
    write_file("[General]\ntab_num=" + value + "\n");
    start();
    QCOMPARE(ui().tabWidget->currentIndex(), current);
    // The atomic copy of the current tab must agree with the widget from the start, not just after
    // the first change of tab.
    QCOMPARE(ui().select_tab.load(), current);
    QVERIFY(!ui().tabWidget->isTabVisible(6));
    QVERIFY(ui().tabWidget->isTabVisible(5));
}

void TestSettingsFile::unknown_entries_keep_the_selection()
{
    // Well-formed lines whose values match no entry of their lists. Each list must keep its
    // fallback selection rather than end up with none.
    write_file("[General]\nBaudrate=300\nverity_comboBox=CRC32\ndownload_pake_len=4096\nproctol=x\n"
               "openfile_name=gamma\n");
    start();
    QCOMPARE(ui().comboBox_2->currentText(), QStringLiteral("9600"));
    // The unknown speed of 300 must not be added to the list as a new entry.
    QCOMPARE(ui().comboBox_2->count(), 11);
    QCOMPARE(ui().comboBox_5->currentText(), QStringLiteral("ADD8"));
    QCOMPARE(ui().comboBox_6->currentText(), QStringLiteral("1024"));
    QCOMPARE(ctx_->tab0set.comboBox->currentIndex(), 0);
    QCOMPARE(ui().comboBox_3->currentIndex(), 0);
}

void TestSettingsFile::speed_switch_off_keeps_the_slider_disabled()
{
    // The switch decides whether the slider can be moved, not whether its value is restored: 2
    // comes back although the slider is disabled.
    write_file("[General]\najust_speed_sw=false\najust_download_speed=2\n");
    start();
    QCOMPARE(ui().horizontalSlider->value(), 2);
    QVERIFY(!ui().checkBox_28->isChecked());
    QVERIFY(!ui().horizontalSlider->isEnabled());
}

// Two rules are at work. The first two keys are on for the exact word true and off for other
// words; the remaining six are off for the exact word false and on for other words.
void TestSettingsFile::booleans_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("true_keys_on");   // language_set, singlewire
    QTest::addColumn<bool>("false_keys_on");  // the six tested against "false"
    QTest::newRow("true") << QByteArray("true") << true << true;
    QTest::newRow("false") << QByteArray("false") << false << false;
    QTest::newRow("other text") << QByteArray("yes") << false << true;
    // The comparison minds upper and lower case, so FALSE is just another word: the first two keys
    // are off, the other six on.
    QTest::newRow("upper case") << QByteArray("FALSE") << false << true;
}

void TestSettingsFile::booleans()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, true_keys_on);
    QFETCH(bool, false_keys_on);
    QByteArray ini = "[General]\n";
    // The same word goes to both kinds of key, so one row tests both rules on one file.
    for (const char *key : {"language_set", "singlewire", "HEX_rxcheckBox", "tab3_save_checkBox", "HEX_txcheckBox",
                            "verity_checkBox", "ajust_speed_sw", "continue_download"})
        ini += QByteArray(key) + "=" + value + "\n";
    write_file(ini);
    start();
    QCOMPARE(ui().radioButton_6->isChecked(), true_keys_on);
    QCOMPARE(ui().radioButton_5->isChecked(), !true_keys_on);
    QCOMPARE(ui().language_mode, true_keys_on ? 1 : 0);
    QCOMPARE(ui().checkBox->isChecked(), true_keys_on);
    // The list mixes check boxes with a radio button, and its elements need one common type, hence
    // the casts to the base class.
    for (QAbstractButton *box :
         {static_cast<QAbstractButton *>(ui().checkBox_3), static_cast<QAbstractButton *>(ui().checkBox_26),
          static_cast<QAbstractButton *>(ui().checkBox_4), static_cast<QAbstractButton *>(ui().checkBox_25),
          static_cast<QAbstractButton *>(ui().checkBox_28), static_cast<QAbstractButton *>(ui().radioButton)})
        QCOMPARE(box->isChecked(), false_keys_on);
    QCOMPARE(ui().horizontalSlider->isEnabled(), false_keys_on);
}

void TestSettingsFile::damaged_file_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray junk;
    // The multiplier is odd, so 256 steps in a row pass through all 256 byte values, and the 4096
    // bytes repeat that 16 times. The junk holds line ends, brackets and zeros, and is the same on
    // each run.
    for (int i = 0; i < 4096; ++i)
        junk += char((i * 131 + 7) % 256);
    QTest::newRow("binary junk") << junk;
    QTest::newRow("binary junk after the section") << QByteArray("[General]\n") + junk;
    QTest::newRow("a 10 MB line") << QByteArray("[General]\ntx_edit=") + QByteArray(10 * 1024 * 1024, 'x');
    QTest::newRow("a 10 MB line without a value") << QByteArray(10 * 1024 * 1024, '[');
    // The forms with @ are how QSettings writes values that are not strings, and a comma makes a
    // list. The lines parse, but the values do not convert to what the keys need, so the fallbacks
    // must hold.
    QTest::newRow("keys of another kind")
        << QByteArray("[General]\ntab_num=@ByteArray(\\x1)\nproctol=a, b\ntx_edit=@ByteArray(<b>)\n"
                      "Baudrate=@Rect(1 2 3 4)\nmodbus_adr=@Invalid()\najust_speed_sw=a,b\n");
}

// Behaves like missing keys where a key cannot be read; starts, saves, and the next
// start reads what was saved.
void TestSettingsFile::damaged_file()
{
    QFETCH(QByteArray, content);
    write_file(content);
    start();
    QCOMPARE(ui().tabWidget->currentIndex(), 4);
    QCOMPARE(ui().comboBox_2->currentText(), QStringLiteral("9600"));
    QCOMPARE(ctx_->tab0set.comboBox->currentIndex(), 0);
    QCOMPARE(ui().lineEdit->text(), QStringLiteral("1"));
    QVERIFY(ui().checkBox_28->isChecked());
    QVERIFY(ui().radioButton_5->isChecked());
    // How much of the text can be rescued depends on the damage, so just the bound is checked.
    QVERIFY(ui().textEdit_4->toPlainText().size() <= kMaxSendTextChars);
    ui().textEdit_4->setPlainText(QStringLiteral("after"));
    // Tab 1 is not the fallback, so finding it after the restart proves that the damaged file was
    // replaced by a readable one.
    ui().tabWidget->setCurrentIndex(1);
    restart();
    QCOMPARE(ui().textEdit_4->toPlainText(), QStringLiteral("after"));
    QCOMPARE(ui().tabWidget->currentIndex(), 1);
}

void TestSettingsFile::unwritable_file_keeps_the_old_one()
{
    start();
    // Where the file should go there is a folder, or no folder at all.
    QVERIFY(QDir().mkdir(QStringLiteral("taken")));
    // A folder that bears the name of the file: the save has to fail and leave the folder
    // standing.
    QVERIFY(QDir().mkdir(QStringLiteral("taken/config.ini")));
    QVERIFY(!save_setting_inf(ui(), ctx_->tab0set, QStringLiteral("taken/config.ini")));
    QVERIFY(QFileInfo(QStringLiteral("taken/config.ini")).isDir());
    // The save must not create the missing folders on the way, which the next check confirms.
    QVERIFY(!save_setting_inf(ui(), ctx_->tab0set, QStringLiteral("no/such/folder/config.ini")));
    QVERIFY(!QFile::exists(QStringLiteral("no")));
    // The same form saves to a good path, so the two failures came from the targets and not from
    // the settings.
    QVERIFY(save_setting_inf(ui(), ctx_->tab0set, QStringLiteral("config.ini")));
}

// Folder permissions do not bind the superuser, and the tests run as root in CI: there
// this case runs again in a copy of this program as the unprivileged user nobody.
void TestSettingsFile::read_only_folder_keeps_the_old_file()
{
    if (geteuid() == 0) {
        // The name of the running test is handed over, so the copy runs this one function and
        // nothing else.
        run_as_nobody(QString::fromLatin1(QTest::currentTestFunction()));
        return;
    }
    QVERIFY(QDir().mkdir(QStringLiteral("locked")));
    const QByteArray old = "[General]\ntab_num=2\n";
    {
        QFile file(QStringLiteral("locked/config.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    // Without the write right on a folder no file in it can be created, renamed or removed, yet
    // the old file could still be opened for writing. The save must fail here and not fall back to
    // writing over the old file in place.
    QVERIFY(QFile::setPermissions(QStringLiteral("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    start();
    const bool saved = save_setting_inf(ui(), ctx_->tab0set, QStringLiteral("locked/config.ini"));
    // The right is given back before the checks, because a failed check leaves the function at
    // once and the scratch folder could then not be cleared away.
    QFile::setPermissions(QStringLiteral("locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!saved);
    QCOMPARE(read_file(QStringLiteral("locked/config.ini")), old);
}

// Copies the running program to a folder that others may enter, starts the copy through setpriv
// with one function name, and judges it by its exit code and its printed result. A failed check
// returns from here and is counted for the test that called.
void TestSettingsFile::run_as_nobody(const QString &function)
{
    // A copy nobody may run, wherever the build lies; its own scratch folders go to the
    // temporary folder as usual.
    QTemporaryDir stage(QDir::tempPath() + QStringLiteral("/sa-nobody-XXXXXX"));
    QVERIFY(stage.isValid());
    const QString program = stage.filePath(QStringLiteral("tst_settings_file"));
    const QString home = stage.filePath(QStringLiteral("home"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QVERIFY(QDir().mkdir(home));
    // Group and others may read and run but not write. The home folder gets the write right on
    // top, because the child has to be able to store things there.
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // QTemporaryDir creates its folder for the owner alone, so without this the other user could
    // not reach the program.
    QVERIFY(QFile::setPermissions(stage.path(), all));
    QVERIFY(QFile::setPermissions(program, all));
    QVERIFY(QFile::setPermissions(home, all | QFileDevice::WriteGroup | QFileDevice::WriteOther));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The home and the runtime folder of the calling user are not open to nobody, so the first is
    // replaced and the second taken out of the environment.
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(stage.path());
    // Both output channels end up in one text, so a failure message shows everything the child
    // printed.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // 65534 is the usual number of nobody on Linux. The extra groups are cleared too, as they
    // could still grant rights, and the double dash ends the options of setpriv.
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                 QStringLiteral("--"), program, function});
    QVERIFY2(child.waitForStarted(), qPrintable(QStringLiteral("setpriv: ") + child.errorString()));
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    // A skipped test also ends with exit code 0, so the code alone proves nothing. The line that
    // reports the pass must be there, and no skip.
    QVERIFY2(output.contains(QStringLiteral("PASS   : TestSettingsFile::%1()").arg(function)), qPrintable(output));
    QVERIFY2(!output.contains(QStringLiteral("SKIP")), qPrintable(output));
}

void TestSettingsFile::unreadable_file_is_said_at_start_data()
{
    QTest::addColumn<QByteArray>("content");  // "dir": config.ini is a folder
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("said");  // key of the notice; empty: nothing said
    QTest::addColumn<int>("why");       // why it was not read (a FileFailure::Kind), or -1
    const int none = -1;
    QTest::newRow("a folder") << QByteArray("dir") << 0 << u8"配置文件无法读取" << int(FileFailure::Kind::folder);
    // The file asks for English, but the row expects language 0: a file over the limit is not read
    // in part, so none of its keys take effect.
    QTest::newRow("larger than any written")
        << QByteArray("[General]\nlanguage_set=true\ntx_edit=") + QByteArray(kMaxConfigBytes, 'x') << 0
        << u8"配置文件无法读取" << int(FileFailure::Kind::too_large);
    QTest::newRow("binary junk") << QByteArray("\x01\x02[\xff\n=\n", 8) << 0 << u8"配置文件有损坏" << none;
    // The line without an equals sign is reported as damage, while the good line before it still
    // counts: the notice appears in English.
    QTest::newRow("a broken line, English")
        << QByteArray("[General]\nlanguage_set=true\ntab_num\nBaudrate=19200\n") << 1 << u8"配置文件有损坏" << none;
    QTest::newRow("a value of another kind")
        << QByteArray("[General]\ntab_num=@Rect(1 2 3 4)\n") << 0 << u8"配置文件有损坏" << none;
    QTest::newRow("whole") << QByteArray("[General]\nlanguage_set=true\nBaudrate=19200\n") << 1 << QString() << none;
    // Empty content means that no file is written at all. A missing file is a normal first start
    // and gives no notice.
    QTest::newRow("no file") << QByteArray() << 0 << QString() << none;
}

// Said once in the window, in the language in effect, with why where it was not read at
// all; the program starts on what it read.
void TestSettingsFile::unreadable_file_is_said_at_start()
{
    QFETCH(QByteArray, content);
    QFETCH(int, language);
    QFETCH(QString, said);
    QFETCH(int, why);
    if (content == "dir")
        QVERIFY(QDir().mkdir(QStringLiteral("config.ini")));
    else if (!content.isEmpty())
        write_file(content);
    start();
    QCOMPARE(ui().language_mode, language);
    // Builds the expected notice for a language, so that it can be compared before and after the
    // switch. The reason is filled in just for the rows where the file was not read at all; the
    // others have no place for it.
    const auto expected = [&](int lan) {
        if (said.isEmpty())
            return QString();
        const QString text = own_text(said.toUtf8().constData(), lan);
        if (why < 0)
            return text;
        return text.arg(file_failure_reason(FileFailure{FileFailure::Kind(why), QString(), QString()}, lan));
    };
    QCOMPARE(ui().notice_line->full_text(), expected(language));
    // The notice must not be a modal dialog, which would hold up the start until someone answers
    // it.
    QVERIFY(!QApplication::activeModalWidget());
    // In the other language after a switch.
    QTest::mouseClick(language == 1 ? ui().radioButton_5 : ui().radioButton_6, Qt::LeftButton);
    QCOMPARE(ui().notice_line->full_text(), expected(1 - language));
}

void TestSettingsFile::unwritable_file_is_said_before_the_window_goes_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("by_ok");  // closed by the notice's button, else by its time running out
    QTest::newRow("Chinese, OK") << 0 << true;
    QTest::newRow("English, OK") << 1 << true;
    QTest::newRow("Chinese, time") << 0 << false;
}

// The close that cannot save says so in the language in effect, then the window goes:
// with the notice's OK, or on its own a few seconds later. It tries once.
void TestSettingsFile::unwritable_file_is_said_before_the_window_goes()
{
    QFETCH(int, language);
    QFETCH(bool, by_ok);
    start();
    if (language == 1)
        QTest::mouseClick(ui().radioButton_6, Qt::LeftButton);
    ui().show();
    QVERIFY(QTest::qWaitForWindowExposed(&ui()));
    // Made after the start, so that reading found no file and stayed silent; the save is the first
    // to meet the folder.
    QVERIFY(QDir().mkdir(QStringLiteral("config.ini")));  // where the file should go, a folder

    // close() returns false because the window puts off its closing until the notice has been
    // seen.
    QVERIFY(!ui().close());
    QVERIFY(ui().isVisible());
    ComDialog &notice = ctx_->w_dialog;
    QVERIFY(notice.isVisible());
    const QString text = notice.label->text();
    const QString form = own_text(u8"配置文件无法写入", language);
    QVERIFY2(text.startsWith(form.left(form.indexOf(QStringLiteral("%1")))), qPrintable(text));
    // The form without its two-character place holder has form.size() - 2 characters, so a longer
    // text must contain a reason that is not empty.
    QVERIFY(text.size() > form.size() - 2);  // with the reason
    if (by_ok)
        notice.pushButton->click();
    // One wait serves both ways of closing. It allows two seconds beyond the time after which the
    // notice closes by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!ui().isVisible(), AppContext::kCloseNoticeMs + 2000);
    QVERIFY(!notice.isVisible());
    QVERIFY(QFileInfo(QStringLiteral("config.ini")).isDir());
}

void TestSettingsFile::long_send_text_is_cut_and_said_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("language");
    const QString pair = QString::fromUtf8(u8"\U0001F600");  // one character, two UTF-16 units
    QTest::newRow("at the bound") << QString(kMaxSendTextChars, QLatin1Char('7')) << kMaxSendTextChars << 0;
    QTest::newRow("one over") << QString(kMaxSendTextChars + 1, QLatin1Char('7')) << kMaxSendTextChars << 0;
    QTest::newRow("10 MB, English") << QString(10 * 1024 * 1024, QLatin1Char('x')) << kMaxSendTextChars << 1;
    // The pair would take the last unit inside the bound and the first one outside. Cutting
    // exactly at the bound would leave half a character, so the text must end one unit earlier.
    QTest::newRow("a pair across the bound")
        << QString(kMaxSendTextChars - 1, QLatin1Char('a')) + pair + QStringLiteral("b") << kMaxSendTextChars - 1 << 0;
    // Six characters 20000 times make 120000. The bound counts the characters of the text, spaces
    // included, not the bytes that the hex digits stand for.
    QTest::newRow("hex with spaces") << QStringLiteral("01 03 ").repeated(20000) << kMaxSendTextChars << 1;
}

// A send text longer than the bound comes back cut, and the window says so; the next
// close stores the cut text.
void TestSettingsFile::long_send_text_is_cut_and_said()
{
    QFETCH(QString, text);
    QFETCH(int, kept);
    QFETCH(int, language);
    {
        QSettings file(QStringLiteral("config.ini"), QSettings::IniFormat);
        // Written through QSettings so that it takes care of the escaping. The block ends before
        // start() because the destructor writes the file.
        file.setValue("tx_edit", text);
        file.setValue("language_set", language == 1);
        file.setValue("tab_num", 3);
    }
    start();
    QCOMPARE(ui().textEdit_4->toPlainText().size(), kept);
    QVERIFY(text.startsWith(ui().textEdit_4->toPlainText()));
    const QString said = kept < text.size() ? own_text(u8"发送区文字过长", language).arg(kMaxSendTextChars) : QString();
    QCOMPARE(ui().notice_line->full_text(), said);
    // A percent sign left over would mean that the limit was not filled into the message.
    QVERIFY(!said.contains(QStringLiteral("%")));
    // The close stores the cut text. The second start finds it within the bound and therefore has
    // nothing to say.
    restart();
    QCOMPARE(ui().textEdit_4->toPlainText().size(), kept);
    QCOMPARE(ui().notice_line->full_text(), QString());
}

void TestSettingsFile::closing_on_a_full_disk_keeps_the_old_file_and_says_so_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese") << 0;
    QTest::newRow("English") << 1;
}

// The working folder on a full disk: the close says so in the language in effect with
// the system's reason, and config.ini keeps every setting it held.
void TestSettingsFile::closing_on_a_full_disk_keeps_the_old_file_and_says_so()
{
    QFETCH(int, language);
    testsupport::SmallDisk disk;
    SA_REQUIRE_SMALL_DISK(disk);
    // From here on the working folder lies on the small disk, so the settings below are written
    // there and not to the scratch folder from init().
    disk.enter();
    testsupport::write_form_settings();
    {
        QSettings file(QStringLiteral("config.ini"), QSettings::IniFormat);
        file.setValue("language_set", language == 1);
        file.setValue("tab_num", 2);
    }
    const QByteArray old = read_file();
    // Makes sure that the old content was really read; otherwise two empty reads would compare
    // equal further down.
    QVERIFY(old.contains("tab_num=2"));
    start();
    QCOMPARE(ui().language_mode, language);
    ui().tabWidget->setCurrentIndex(3);  // a change the close would store
    ui().show();
    QVERIFY(QTest::qWaitForWindowExposed(&ui()));
    // Filled after the start and the first showing, so that the save on close is what runs out of
    // space.
    QVERIFY(disk.fill());

    QVERIFY(!ui().close());
    ComDialog &notice = ctx_->w_dialog;
    QVERIFY(notice.isVisible());
    const QString text = notice.label->text();
    QVERIFY2(text.startsWith(lead(u8"配置文件无法写入", language)), qPrintable(text));
    // The notice is checked in three parts: its opening words, the step that failed, and the
    // system's own text for a full disk.
    QVERIFY2(text.contains(own_text(u8"写入失败", language)), qPrintable(text));
    QVERIFY2(text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(text));
    QCOMPARE(read_file(), old);
    notice.pushButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!ui().isVisible(), AppContext::kCloseNoticeMs + 2000);
    // Read a second time after the window has gone, to show that the final close did not touch the
    // file either.
    QCOMPARE(read_file(), old);
    // Hidden files are listed as well, so a temporary file left behind by the failed save would be
    // found.
    QCOMPARE(QDir::current().entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("config.ini")});
}

void TestSettingsFile::what_is_no_file_is_neither_read_nor_written_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("language");
    QTest::newRow("a FIFO") << "fifo" << 0;
    QTest::newRow("a link to a FIFO, English") << "link to fifo" << 1;
    QTest::newRow("a link to a device") << "link to device" << 0;
}

// config.ini as a FIFO, or a link to one or to a device: the window starts without
// waiting on it and says why it read nothing; the close says why it wrote nothing, and
// what was there stays as it was.
void TestSettingsFile::what_is_no_file_is_neither_read_nor_written()
{
    QFETCH(QString, what);
    QFETCH(int, language);
    const testsupport::NoFile placed = testsupport::place_no_file(QStringLiteral("config.ini"), what);
    SA_REQUIRE_NO_FILE(placed);
    std::unique_ptr<testsupport::FifoWatch> watch;
    // A device has no FIFO to watch, so the pointer stays empty for that row and the check at the
    // end is passed over.
    if (!placed.device)
        watch = std::make_unique<testsupport::FifoWatch>(placed.thing, testsupport::FifoWatch::Side::readers);

    // Opening a FIFO for reading normally blocks until a writer comes. A start that opened
    // config.ini without looking at its kind first would hang here.
    start();
    if (language == 1)
        QTest::mouseClick(ui().radioButton_6, Qt::LeftButton);
    // Read after the language switch, so the notice from the start must already have been
    // translated.
    const QString unread = ui().notice_line->full_text();
    QVERIFY2(unread.startsWith(lead(u8"配置文件无法读取", language)), qPrintable(unread));
    QVERIFY2(unread.contains(own_text(u8"不是普通文件", language)), qPrintable(unread));
    ui().show();
    QVERIFY(QTest::qWaitForWindowExposed(&ui()));
    // Writing is refused on its own account: the close looks at the target again and gives the
    // same reason as the start did.
    QVERIFY(!ui().close());
    ComDialog &notice = ctx_->w_dialog;
    QVERIFY(notice.isVisible());
    const QString unwritten = notice.label->text();
    QVERIFY2(unwritten.startsWith(lead(u8"配置文件无法写入", language)), qPrintable(unwritten));
    QVERIFY2(unwritten.contains(own_text(u8"不是普通文件", language)), qPrintable(unwritten));
    notice.pushButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!ui().isVisible(), AppContext::kCloseNoticeMs + 2000);

    if (watch)
        QCOMPARE(watch->readers_freed(), 0);
    // Covers the device row as well, where the count of readers above is not available.
    QVERIFY(placed.unchanged());
}

int main(int argc, char *argv[])
{
    // Runs before the application object is built, and so ahead of the test that uses the small
    // disk.
    testsupport::prepare_small_disk();
    QApplication app(argc, argv);
    TestSettingsFile test;
    // The arguments are passed on, which lets run_as_nobody() start a copy of this program with
    // the name of a single function.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_settings_file.moc"
