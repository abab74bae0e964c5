/*
 * Checks the two-language text table, the keys that the program looks up in it, and the window
 * title with its page mapping. One test walks the table by index, and another compares chosen
 * entries character by character in both languages. A third reads the program's own sources from
 * disk at run time, so it needs the source tree at SA_SOURCE_DIR and fails when a scanned call
 * uses a key that the table lacks.
 */
#include "ui/build_variant.h"
#include "ui/language_page.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    void table_has_116_unique_keys();
    void exact_texts_data();
    void exact_texts();
    void every_key_used_in_the_code_is_in_the_table();
    void window_title_data();
    void window_title();
};

void TestLanguage::table_has_116_unique_keys()
{
    // This check returns on failure, so the fixed index 115 further down is reached only when the
    // table has that entry. A new entry changes the count in both comparisons, and the last index
    // with it.
    QCOMPARE(int(ui_language_size()), 116);
    QSet<QString> keys;
    for (std::size_t i = 0; i < ui_language_size(); ++i) {
        const LanguageEntry &e = ui_language_entries()[i];
        // A repeated key collapses in the set, so 116 entries with one duplicate would leave 115
        // keys and fail the size comparison after the loop.
        keys.insert(QString::fromUtf8(e.key));
        QVERIFY2(qstrlen(e.text[0]) > 0 && qstrlen(e.text[1]) > 0, e.key);
    }
    QCOMPARE(keys.size(), 116);
    // First and last entries in their order of definition.
    QCOMPARE(QString::fromUtf8(ui_language_entries()[0].key), QStringLiteral("Kestrum超声波传感器调试助手"));
    QCOMPARE(QString::fromUtf8(ui_language_entries()[115].key), QStringLiteral("密码不正确"));
}

void TestLanguage::exact_texts_data()
{
    // A key is an identifier and need not equal its Chinese text: "modbus" gives "modbus监控" in
    // Chinese and "modbus" in English.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    // Leading and trailing spaces, full-width and ASCII colons, keys that differ from their text.
    QTest::newRow("baud leading spaces") << "波特率"
                                         << "  波特率"
                                         << "Baudrate";
    QTest::newRow("status code trailing space") << "状态码"
                                                << "状态码："
                                                << "status code: ";
    QTest::newRow("program time full-width colon in English") << "烧录耗时"
                                                              << "烧录耗时："
                                                              << "Program Time：";
    QTest::newRow("status") << "状态"
                            << "状态："
                            << "Status: ";
    QTest::newRow("frequency trailing space") << "当前频率"
                                              << "当前频率"
                                              << "Frequency ";
    QTest::newRow("password ASCII colon") << "请输入密码"
                                          << "请输入密码:"
                                          << "Password";
    QTest::newRow("password hint full-width comma") << "密码提示"
                                                    << "输入正确密码，进入开发模式"
                                                    << "Please enter the correct password";
    QTest::newRow("model caption") << "产品型号"
                                   << "型号："
                                   << "Model:";
    QTest::newRow("sidelobe lower case") << "旁瓣"
                                         << "旁瓣："
                                         << "sidelobe:";
    QTest::newRow("state") << "状态显示"
                           << "状态显示："
                           << "State:";
    QTest::newRow("modbus key") << "modbus"
                                << "modbus监控"
                                << "modbus";
    QTest::newRow("threshold") << "门限值"
                               << "门限值mm"
                               << "Threshold mm";
    QTest::newRow("period") << "触发周期"
                            << "触发周期ms"
                            << "period ms";
    QTest::newRow("page 0 title") << "tab0标题"
                                  << "测量值"
                                  << "Distance";
    QTest::newRow("page 6 title") << "tab6标题"
                                  << "开发模式"
                                  << "Debug Mode";
    QTest::newRow("sending ellipsis") << "发送中..."
                                      << "发送中..."
                                      << "Sending...";
    QTest::newRow("querying misspelt") << "查询中"
                                       << "查询中"
                                       << "Quering";
    QTest::newRow("title") << "Kestrum超声波传感器调试助手"
                           << "Kestrum超声波传感器调试助手"
                           << "Orvek Sensor Assistant";
}

void TestLanguage::exact_texts()
{
    QFETCH(QString, key);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    // Testing for presence first gives a missing key its own failure before ui_text() is asked for
    // it.
    QVERIFY(ui_language_has(key));
    QCOMPARE(ui_text(key, Chinese), chinese);
    QCOMPARE(ui_text(key, English), english);
}

// Looking up a key that is not in the table is a programming error: find every key
// that the code base passes to the lookup and check it is there.
void TestLanguage::every_key_used_in_the_code_is_in_the_table()
{
    // Finds calls to four functions whose first argument is a string literal, bare or wrapped, and
    // captures the literal: ui_text(QStringLiteral("状态"), English) yields 状态. A key held in a
    // variable is not seen. Another lookup function has to be added to this pattern before its
    // keys are checked.
    const QRegularExpression use(QStringLiteral("(?:ui_text|lan_text|set_button|set_two_state)\\s*\\(\\s*(?:"
                                                "QStringLiteral\\(|QString::fromUtf8\\(|u8)?\"([^\"]+)\""));
    int found = 0;
    QStringList unknown;
    // The folders are named one by one, so sources in a new folder are scanned only after it is
    // added here.
    for (const char *folder : {"app", "link", "protocols", "upgrade", "wave", "terminal", "settings", "ui"}) {
        QDirIterator it(QStringLiteral(SA_SOURCE_DIR "/") + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String("language_page.cpp")))
                continue;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The file is read whole, which lets the pattern match calls broken across lines, and
            // is decoded as UTF-8 so that Chinese keys compare equal to those in the table.
            const QString text = QString::fromUtf8(file.readAll());
            for (auto m = use.globalMatch(text); m.hasNext();) {
                const QString key = m.next().captured(1);
                ++found;
                // Misses are collected instead of failing at once, so one run reports them
                // together with their file names.
                if (!ui_language_has(key))
                    unknown << QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), key);
            }
        }
    }
    // Iterating over a folder that does not exist yields nothing, so a wrong source path would
    // leave the unknown list empty; this line keeps such a run from passing.
    QVERIFY(found > 0);
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral("; "))));
}

void TestLanguage::window_title_data()
{
    QTest::addColumn<int>("program_mode");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("title");
    QTest::newRow("variant 0 Chinese") << 0 << 0 << "Kestrum超声波传感器调试助手 V1.0.3.2 64bit";
    QTest::newRow("variant 0 English") << 0 << 1 << "Orvek Sensor Assistant V1.0.3.2 64bit";
    QTest::newRow("variant 1 Chinese") << 1 << 0 << "Kestrum超声波传感器调试助手 V1.0.3 64bit";
}

void TestLanguage::window_title()
{
    QFETCH(int, program_mode);
    QFETCH(int, language);
    QFETCH(QString, title);
    // The leading :: picks the free function; without it the name would mean this slot, which
    // takes no arguments.
    QCOMPARE(::window_title(program_mode, language), title);
    // A saved hidden page opens its twin; other pages open as saved.
    QCOMPARE(variant_tab(0, 6), 5);
    QCOMPARE(variant_tab(1, 5), 6);
    QCOMPARE(variant_tab(0, 3), 3);
}

QTEST_APPLESS_MAIN(TestLanguage)
#include "tst_language.moc"
