// Developer mode: in variant 1 the access code on page 6 unlocks the waveform page.
#include "app/access_code.h"
#include "app/app_context.h"
#include "link/com_rev_data.h"
#include "test_support.h"
#include "ui/language_page.h"

#include <QApplication>
#include <QSettings>
#include <QTabBar>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

namespace {

// Names the encoding of the Chinese literals, which are compared with texts shown by the window.
QString zh(const char *text) { return QString::fromUtf8(text); }

// The default access code, as the developers are told it.
const char kDefaultCode[] = "kzw514207";

}  // namespace

// init() gives each test a new scratch folder and start() then builds the program in it. A test
// writes the settings it needs between the two, because the program picks them up as it starts.
// config.ini is named without a folder, so it lies in the current directory.
class TestDeveloperMode : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void init() { dir_ = std::make_unique<testsupport::ScratchDir>(); }
    void cleanup();

    void pbkdf2_known_answers_data();
    void pbkdf2_known_answers();
    void stored_form_is_not_the_code();
    void variant_pages_data();
    void variant_pages();
    void wrong_codes_data();
    void wrong_codes();
    void right_code_unlocks();
    void code_from_the_settings_file();
    void damaged_stored_hash_falls_back_to_the_default();
    void hidden_page_cannot_be_reached_data();
    void hidden_page_cannot_be_reached();

private:
    void start(int program_mode, int language = 0);
    // Valid only after start(), since ctx_ is null until then.
    MainUi &ui() { return ctx_->ui_app; }

    // The folder is declared before the context, so that even without cleanup() the context would
    // be destroyed first.
    std::unique_ptr<testsupport::ScratchDir> dir_;
    std::unique_ptr<AppContext> ctx_;
};

void TestDeveloperMode::cleanup()
{
    // Typing into the code field fades its clear button in or out; the fade deletes itself
    // when it ends, so let it end before the window goes.
    QTest::qWait(400);
    // The program goes before its folder, so the folder is still there while the window and its
    // settings are torn down.
    ctx_.reset();
    dir_.reset();
}

// The language is written to config.ini before the context is built: 1 stores true and 0 stores
// false. The variant is passed to the constructor and is not a setting here.
void TestDeveloperMode::start(int program_mode, int language)
{
    // The temporary QSettings writes its value to the file when it is destroyed at the end of this
    // statement, before the context is created.
    QSettings(QStringLiteral("config.ini"), QSettings::IniFormat).setValue("language_set", language == 1);
    ctx_ = std::make_unique<AppContext>(*qApp, program_mode);
    ctx_->start();
}

void TestDeveloperMode::pbkdf2_known_answers_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<QByteArray>("key");
    // RFC 7914, section 11.
    QTest::newRow("rfc 7914 one iteration")
        << QByteArray("passwd") << QByteArray("salt") << 1
        << QByteArray::fromHex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                               "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    // The high count exercises the repeated hashing, which the row with one iteration never
    // reaches.
    QTest::newRow("rfc 7914 80000 iterations")
        << QByteArray("Password") << QByteArray("NaCl") << 80000
        << QByteArray::fromHex("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                               "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

void TestDeveloperMode::pbkdf2_known_answers()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(QByteArray, key);
    // The length asked for is that of the expected key, 64 bytes. SHA-256 gives 32 at a time, so
    // two blocks must be derived and joined. The hex form makes a mismatch readable.
    QCOMPARE(pbkdf2_sha256(password, salt, iterations, key.size()).toHex(), key.toHex());
}

void TestDeveloperMode::stored_form_is_not_the_code()
{
    const QByteArray stored = default_access_code_hash();
    QCOMPARE(stored.size(), 32);
    // The code is looked for both in the raw bytes and in the hex digits, the form in which a hash
    // is kept in the settings file.
    QVERIFY(!stored.contains(kDefaultCode));
    QVERIFY(!stored.toHex().contains(kDefaultCode));
    // Hashing the same code again must give the same bytes, or a stored hash could never be
    // matched.
    QCOMPARE(access_code_hash(QString::fromLatin1(kDefaultCode)), stored);
    QVERIFY(access_code_matches(QString::fromLatin1(kDefaultCode), stored));
    // Salted: not the plain digest of the code.
    QVERIFY(QCryptographicHash::hash(kDefaultCode, QCryptographicHash::Sha256) != stored);
}

void TestDeveloperMode::variant_pages_data()
{
    QTest::addColumn<int>("program_mode");
    QTest::addColumn<int>("saved_tab");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("suffix");
    // A saved page that the variant withholds is replaced by its counterpart: 6 becomes 5 in
    // variant 0, and 5 becomes 6 in variant 1. The row with page 2 shows that other pages are
    // kept.
    QTest::newRow("variant 0, saved 6") << 0 << 6 << 5 << " V1.0.3.2 64bit";
    QTest::newRow("variant 1, saved 5") << 1 << 5 << 6 << " V1.0.3 64bit";
    QTest::newRow("variant 1, saved 2") << 1 << 2 << 2 << " V1.0.3 64bit";
}

void TestDeveloperMode::variant_pages()
{
    QFETCH(int, program_mode);
    QFETCH(int, saved_tab);
    QFETCH(int, current);
    QFETCH(QString, suffix);
    QSettings(QStringLiteral("config.ini"), QSettings::IniFormat).setValue("tab_num", saved_tab);
    start(program_mode);
    QCOMPARE(ui().program_mode, program_mode);
    QCOMPARE(ui().tabWidget->currentIndex(), current);
    // Of pages 5 and 6 exactly one is visible, and the variant decides which.
    QCOMPARE(ui().tabWidget->isTabVisible(5), program_mode == 0);
    QCOMPARE(ui().tabWidget->isTabVisible(6), program_mode == 1);
    QVERIFY(ui().windowTitle().endsWith(suffix));
}

void TestDeveloperMode::wrong_codes_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("language");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("upper case") << QString::fromLatin1(kDefaultCode).toUpper() << 0;
    // One row runs in the second language, so the translated message is checked as well.
    QTest::newRow("wrong digits") << QStringLiteral("kzw514208") << 1;
    QTest::newRow("trailing space") << QString::fromLatin1(kDefaultCode) + QLatin1Char(' ') << 0;
}

// Only label_44 changes.
void TestDeveloperMode::wrong_codes()
{
    QFETCH(QString, entry);
    QFETCH(int, language);
    QSettings(QStringLiteral("config.ini"), QSettings::IniFormat).setValue("tab_num", 6);
    start(1, language);
    ui().lineEdit_36->setText(entry);
    // Taken after the start and just before the click, so the comparison at the end covers the
    // click and nothing earlier.
    const int send_flag = ctx_->rx_data_app.CMD_Send_Falg;
    QTest::mouseClick(ui().pushButton_31, Qt::LeftButton);
    // The expected text goes through the program's own translation, so the same line serves both
    // languages.
    QCOMPARE(ui().label_44->text(), ui_text(zh("密码不正确"), language));
    QVERIFY(!ui().tabWidget->isTabVisible(5));
    QVERIFY(ui().tabWidget->isTabVisible(6));
    QCOMPARE(ui().tabWidget->currentIndex(), 6);
    // A refused entry stays in the field, and the user can correct it.
    QCOMPARE(ui().lineEdit_36->text(), entry);
    QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), send_flag);
}

void TestDeveloperMode::right_code_unlocks()
{
    QSettings(QStringLiteral("config.ini"), QSettings::IniFormat).setValue("tab_num", 6);
    start(1, 1);
    QCOMPARE(ui().select_tab.load(), 6);
    // The flag has to be 0 here for the later value of 1 to prove that the page change set it.
    QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), 0);
    ui().lineEdit_36->setText(QString::fromLatin1(kDefaultCode));
    QTest::mouseClick(ui().pushButton_31, Qt::LeftButton);
    QCOMPARE(ui().label_44->text(), QStringLiteral("Password is correct"));
    QVERIFY(ui().tabWidget->isTabVisible(5));
    QVERIFY(!ui().tabWidget->isTabVisible(6));
    // The page that replaced the hidden one ran the tab-change handling.
    const int now = ui().tabWidget->currentIndex();
    // Qt picks the page that follows a hidden current one, so the test does not fix its number. It
    // asks that select_tab agrees, and that the flag is 1 if the choice fell on page 5.
    QVERIFY(now != 6);
    QCOMPARE(ui().select_tab.load(), now);
    if (now == 5)
        QCOMPARE(ctx_->rx_data_app.CMD_Send_Falg.load(), 1);
    // A language switch brings the hint back.
    QTest::mouseClick(ui().radioButton_5, Qt::LeftButton);
    // The test started in the second language, so the click is a real switch and the hint comes
    // back in Chinese.
    QCOMPARE(ui().label_44->text(), zh("输入正确密码，进入开发模式"));
}

// The code is a setting: its hash under dev_code_hash replaces the default.
void TestDeveloperMode::code_from_the_settings_file()
{
    // The setting holds the hash as hex text, 64 digits for 32 bytes, and never the code itself.
    QSettings(QStringLiteral("config.ini"), QSettings::IniFormat)
        .setValue(kAccessCodeKey, QString::fromLatin1(access_code_hash(QStringLiteral("bench-42")).toHex()));
    start(1);
    // The default code is tried first: a stored hash must take its place and not merely be
    // accepted beside it.
    ui().lineEdit_36->setText(QString::fromLatin1(kDefaultCode));
    QTest::mouseClick(ui().pushButton_31, Qt::LeftButton);
    QVERIFY(!ui().tabWidget->isTabVisible(5));
    ui().lineEdit_36->setText(QStringLiteral("bench-42"));
    QTest::mouseClick(ui().pushButton_31, Qt::LeftButton);
    QVERIFY(ui().tabWidget->isTabVisible(5));
    // Saving keeps the stored code.
    ui().close();
    QCOMPARE(QSettings(QStringLiteral("config.ini"), QSettings::IniFormat).value(kAccessCodeKey).toString(),
             QString::fromLatin1(access_code_hash(QStringLiteral("bench-42")).toHex()));
    // The raw bytes of the file are searched, so the code would be found under whatever key it had
    // been written.
    QFile file(QStringLiteral("config.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("bench-42"));
}

void TestDeveloperMode::damaged_stored_hash_falls_back_to_the_default()
{
    // The text is far shorter than 64 digits and begins with letters that are not hex, so it
    // cannot be a hash. The default code must work then, or the user would be locked out.
    QSettings(QStringLiteral("config.ini"), QSettings::IniFormat).setValue(kAccessCodeKey, QStringLiteral("zz12"));
    start(1);
    ui().lineEdit_36->setText(QString::fromLatin1(kDefaultCode));
    QTest::mouseClick(ui().pushButton_31, Qt::LeftButton);
    QVERIFY(ui().tabWidget->isTabVisible(5));
}

// The ways a user steps through the pages besides clicking a title.
enum class Step { WheelDown, WheelUp, CtrlTab, CtrlShiftTab, ArrowRight, ArrowLeft };

void TestDeveloperMode::hidden_page_cannot_be_reached_data()
{
    QTest::addColumn<int>("program_mode");
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("current");
    // The step is stored as an int, so the enum need not be registered with Qt's type system. The
    // test casts it back.
    auto row = [](const char *name, int mode, bool unlocked, int from, Step step, int current) {
        QTest::newRow(name) << mode << unlocked << from << int(step) << current;
    };
    // Variant 0 withholds page 6 for good.
    row("0: wheel down from 5", 0, false, 5, Step::WheelDown, 5);
    // Ctrl+Tab goes round from the last visible page to the first, here from 5 to 0 past the
    // hidden 6. The wheel and the arrow keys stop at the end, so their rows stay on 5.
    row("0: Ctrl+Tab from 5", 0, false, 5, Step::CtrlTab, 0);
    row("0: Ctrl+Shift+Tab from 0", 0, false, 0, Step::CtrlShiftTab, 5);
    row("0: right arrow from 5", 0, false, 5, Step::ArrowRight, 5);
    // Variant 1 withholds page 5 until the code is given, then page 6.
    row("1: wheel down from 4", 1, false, 4, Step::WheelDown, 6);
    // Going back must skip the hidden page too: from 6 the next visible one is 4.
    row("1: wheel up from 6", 1, false, 6, Step::WheelUp, 4);
    row("1: Ctrl+Tab from 4", 1, false, 4, Step::CtrlTab, 6);
    row("1: Ctrl+Shift+Tab from 6", 1, false, 6, Step::CtrlShiftTab, 4);
    row("1: left arrow from 6", 1, false, 6, Step::ArrowLeft, 4);
    row("1 unlocked: wheel down from 4", 1, true, 4, Step::WheelDown, 5);
    row("1 unlocked: wheel down from 5", 1, true, 5, Step::WheelDown, 5);
    row("1 unlocked: Ctrl+Tab from 5", 1, true, 5, Step::CtrlTab, 0);
    row("1 unlocked: Ctrl+Shift+Tab from 0", 1, true, 0, Step::CtrlShiftTab, 5);
}

// The wheel over the tab bar, its arrow keys and Ctrl+(Shift+)Tab anywhere on a page skip
// the page the variant withholds, and the page-change handling never sees it.
void TestDeveloperMode::hidden_page_cannot_be_reached()
{
    QFETCH(int, program_mode);
    QFETCH(bool, unlocked);
    QFETCH(int, from);
    QFETCH(int, step);
    QFETCH(int, current);
    start(program_mode);
    QTabWidget *tabs = ui().tabWidget;
    // The code is entered as a user would, because the unlocked state comes from the button's
    // handler and not from a setting.
    if (unlocked) {
        tabs->setCurrentIndex(6);
        ui().lineEdit_36->setText(QString::fromLatin1(kDefaultCode));
        QTest::mouseClick(ui().pushButton_31, Qt::LeftButton);
        QVERIFY(tabs->isTabVisible(5));
    }
    tabs->setCurrentIndex(from);
    // If the starting page could not be selected, the step would begin elsewhere and its result
    // would mean nothing.
    QCOMPARE(tabs->currentIndex(), from);
    QTabBar *bar = tabs->tabBar();
    // The key events for Ctrl+Tab go to the page and not to the bar, which shows that the shortcut
    // works from inside a page.
    QWidget *page = tabs->currentWidget();
    switch (Step(step)) {
    case Step::WheelDown:
    case Step::WheelUp: {
        const QPoint at = bar->tabRect(from).center();
        // 120 units are one notch of a usual wheel. A negative value turns it towards the user,
        // which moves to the next page.
        const QPoint delta(0, Step(step) == Step::WheelDown ? -120 : 120);
        QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(bar, &wheel);
        break;
    }
    case Step::CtrlTab: QTest::keyClick(page, Qt::Key_Tab, Qt::ControlModifier); break;
    // Qt reports Shift+Tab as the key Backtab, so this key is sent together with both modifiers.
    case Step::CtrlShiftTab: QTest::keyClick(page, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier); break;
    case Step::ArrowRight: QTest::keyClick(bar, Qt::Key_Right); break;
    case Step::ArrowLeft: QTest::keyClick(bar, Qt::Key_Left); break;
    }
    QCOMPARE(tabs->currentIndex(), current);
    // select_tab is set by the page-change handling, so it must end on the same page as the tab
    // widget.
    QCOMPARE(ui().select_tab.load(), current);
}

QTEST_MAIN(TestDeveloperMode)
#include "tst_developer_mode.moc"
