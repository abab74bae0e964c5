// The upgrade tab's texts: the three status tables, the status line with the sensor
// status, the button captions, the version label and the programming time.
#include <QtTest>

#include "ui/language_page.h"
#include "ui/own_texts.h"
#include "upgrade/upgrade_texts.h"

#include <iterator>

// Qt Test runs the private slots in declaration order and pairs each slot with the one of the same
// name plus _data, which fills the rows first; a _data slot is not run as a test itself. Renaming
// one half of a pair breaks the link, and the QFETCH calls would then find no data. The expected
// strings are compared character for character, so changing a text in the tables, even its
// spacing, means changing the row here too.
class TstUpgradeTexts : public QObject {
    Q_OBJECT
private slots:
    void tables_are_complete();
    void download_status_data();
    void download_status();
    void query_status_data();
    void query_status();
    void sensor_status_data();
    void sensor_status();
    void status_line_data();
    void status_line();
    void captions_data();
    void captions();
    void version_label();
    void program_time_data();
    void program_time();
    void address_refusal();
};

// Checks the shape of the tables, while the data-driven tests below check their wording.
void TstUpgradeTexts::tables_are_complete()
{
    // std::size yields an unsigned size, so it is cast because QCOMPARE wants both operands of one
    // type. A failed QCOMPARE returns from the slot at once, so the loop below never indexes past
    // a shorter table.
    QCOMPARE(int(std::size(download_status_dict)), 16);
    // Each entry's code must equal its index: entry 14 carries code 14. A reordered or missing row
    // fails here.
    for (int i = 0; i < 16; ++i)
        QCOMPARE(download_status_dict[i].code, i);
    QCOMPARE(int(std::size(check_sensor_info_dict)), 6);
    // This table has gaps between its codes, so index and code differ and the codes are collected
    // for comparison as a list.
    QList<int> codes;
    for (const auto &entry : handshake_error_sta_dict)
        codes << entry.code;
    // The list comparison covers order as well as content, so adding, removing or moving an entry
    // fails. The parentheses around the braces keep the preprocessor from splitting the macro
    // argument at the commas.
    QCOMPARE(codes, QList<int>({1, 5, 7, 9, 16, 17, 18, 31, 255}));
    // The codes just outside 0 to 15, on both sides, must yield an empty string and not a
    // neighbouring entry. QString treats null and empty as equal, so either result passes.
    QCOMPARE(download_status_text(16, English), QString());
    QCOMPARE(download_status_text(-1, Chinese), QString());
}

void TstUpgradeTexts::download_status_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    QTest::newRow("0") << 0 << QString::fromUtf8(u8"状态显示") << "Status Display";
    QTest::newRow("1") << 1 << QString::fromUtf8(u8"下载中......") << "Downloading......";
    QTest::newRow("2") << 2 << QString::fromUtf8(u8"下载成功") << "Download successfully";
    QTest::newRow("3") << 3 << QString::fromUtf8(u8"下载失败") << "Download failed";
    QTest::newRow("4") << 4 << QString::fromUtf8(u8"已停止") << "stopped";
    QTest::newRow("5") << 5 << QString::fromUtf8(u8"正在握手......") << "shaking hands...";
    QTest::newRow("6") << 6 << QString::fromUtf8(u8"握手失败") << "handshake failed";
    QTest::newRow("7") << 7 << QString::fromUtf8(u8"请选择文件") << "Please select file";
    QTest::newRow("8") << 8 << QString::fromUtf8(u8"文件打开失败") << "File opening failed";
    QTest::newRow("9") << 9 << QString::fromUtf8(u8"串口打开失败") << "Comport opening failed";
    QTest::newRow("10") << 10 << QString::fromUtf8(u8"正在调速") << "Ajusting Speed";
    QTest::newRow("11") << 11 << QString::fromUtf8(u8"完成调速") << "Ajusting Speed successfully";
    QTest::newRow("12") << 12 << QString::fromUtf8(u8"正在恢复默认速率") << "Restore Default Baudrate";
    QTest::newRow("13") << 13 << QString::fromUtf8(u8"恢复默认速率成功") << "Restore Default Baudrate successfully";
    QTest::newRow("14") << 14 << QString::fromUtf8(u8"调速失败") << "Ajusting Speed failed";
    QTest::newRow("15") << 15 << QString::fromUtf8(u8"恢复默认失败") << "Restore Default Baudrate failed";
}

// Runs once per row and looks the same code up in both languages, so a swapped or missing
// translation shows up under that row's name.
void TstUpgradeTexts::download_status()
{
    QFETCH(int, code);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    QCOMPARE(download_status_text(code, Chinese), chinese);
    QCOMPARE(download_status_text(code, English), english);
}

void TstUpgradeTexts::query_status_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    // Codes 0 and 5 have entries with empty text. For 5 the version label shows the version
    // itself, as version_label() checks.
    QTest::newRow("0") << 0 << QString() << QString();
    QTest::newRow("1") << 1 << QString::fromUtf8(u8"串口打开失败") << "Comport opening failed";
    QTest::newRow("2") << 2 << QString::fromUtf8(u8"查询中......") << "Quering";
    QTest::newRow("3") << 3 << QString::fromUtf8(u8"获取软件版本失败") << "Failed to get software version";
    QTest::newRow("4") << 4 << QString::fromUtf8(u8"已停止查询") << "stoped";
    QTest::newRow("5") << 5 << QString() << QString();
}

void TstUpgradeTexts::query_status()
{
    QFETCH(int, code);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    QCOMPARE(check_sensor_info_text(code, Chinese), chinese);
    QCOMPARE(check_sensor_info_text(code, English), english);
}

void TstUpgradeTexts::sensor_status_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("chinese");
    QTest::addColumn<QString>("english");
    QTest::newRow("1") << 1 << QString::fromUtf8(u8"进入升级模式失败，请重试") << "Failed to enter upgrade mode";
    QTest::newRow("5") << 5 << QString::fromUtf8(u8"包号或包长度错误") << "package num or package length error";
    QTest::newRow("7") << 7 << QString::fromUtf8(u8"文件格式或内容出错") << "file format or content error";
    QTest::newRow("9") << 9 << QString::fromUtf8(u8"写文件出错") << "Write file error";
    QTest::newRow("16") << 16 << QString::fromUtf8(u8"文件过大") << "The file is too big";
    QTest::newRow("17") << 17 << QString::fromUtf8(u8"文件过小") << "The file is too small";
    // The English text starts with a blank that belongs to the table entry; it shows up again in
    // the combined status line.
    QTest::newRow("18, leading blank") << 18 << QString::fromUtf8(u8"分包大小选择错误")
                                       << " Select package length error";
    QTest::newRow("31") << 31 << QString::fromUtf8(u8"文件名错误，无法操作此文件") << "file name error";
    QTest::newRow("255") << 255 << QString::fromUtf8(u8"其他错误") << "other error";
    // A code without an entry gets the same text as 255, unlike the download table, where an
    // unknown code gives an empty string.
    QTest::newRow("2, not in the table") << 2 << QString::fromUtf8(u8"其他错误") << "other error";
}

void TstUpgradeTexts::sensor_status()
{
    QFETCH(int, code);
    QFETCH(QString, chinese);
    QFETCH(QString, english);
    QCOMPARE(handshake_error_text(code, Chinese), chinese);
    QCOMPARE(handshake_error_text(code, English), english);
}

// The code is appended for sta 3 and 6 in these rows, as upper-case hexadecimal without prefix or
// padding: 31 becomes 1F, 17 becomes 11 and 200 becomes C8. The enum values are cast to int
// because the column is declared as int and the streamed type must match it.
void TstUpgradeTexts::status_line_data()
{
    QTest::addColumn<int>("sta");
    QTest::addColumn<int>("error_sta");
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("requested_baud");
    QTest::addColumn<QString>("line");
    QTest::newRow("handshake failed, 31, English")
        << 6 << 31 << int(English) << 0 << "handshake failed   status code: 1F  file name error";
    QTest::newRow("handshake failed, 31, Chinese")
        << 6 << 31 << int(Chinese) << 0 << QString::fromUtf8(u8"握手失败   状态码：1F  文件名错误，无法操作此文件");
    // An error_sta of 0 still prints its code, but the text says that no reply came instead of
    // naming a sensor error.
    QTest::newRow("download failed, no reply, English")
        << 3 << 0 << int(English) << 0 << "Download failed   status code: 0  The sensor did not respond";
    QTest::newRow("download failed, no reply, Chinese")
        << 3 << 0 << int(Chinese) << 0 << QString::fromUtf8(u8"下载失败   状态码：0  传感器没有响应");
    QTest::newRow("handshake failed, 17, Chinese")
        << 6 << 17 << int(Chinese) << 0 << QString::fromUtf8(u8"握手失败   状态码：11  文件过小");
    // Two separating blanks plus the entry's own leading one make three after the 12.
    QTest::newRow("status 18 keeps its blank")
        << 6 << 18 << int(English) << 0 << "handshake failed   status code: 12   Select package length error";
    QTest::newRow("unknown sensor status")
        << 3 << 200 << int(English) << 0 << "Download failed   status code: C8  other error";
    // error_sta is 17 here, yet nothing is appended: a leftover sensor status must not show beside
    // a success.
    QTest::newRow("success shows no code") << 2 << 17 << int(English) << 0 << "Download successfully";
    // With requested_baud 0 there is no speed to name, so the plain table text stands alone even
    // though error_sta is 5.
    QTest::newRow("speed change failed shows no code")
        << 14 << 5 << int(Chinese) << 0 << QString::fromUtf8(u8"调速失败");
    // The sensor may have taken the new speed although no reply said so.
    QTest::newRow("speed change failed, Chinese")
        << 14 << 0 << int(Chinese) << 115200
        << QString::fromUtf8(u8"调速失败：传感器可能已在115200 bit/s，请选此波特率再打开串口");
    QTest::newRow("speed change failed, English")
        << 14 << 0 << int(English) << 57600 << "Ajusting Speed failed: sensor may be at 57600 bit/s; reopen port at it";
}

void TstUpgradeTexts::status_line()
{
    QFETCH(int, sta);
    QFETCH(int, error_sta);
    QFETCH(int, language);
    QFETCH(int, requested_baud);
    QFETCH(QString, line);
    QCOMPARE(download_status_line(sta, error_sta, language, requested_baud), line);
}

// The two state columns are independent: sta drives only the program button and sta2 only the
// query button. They share rows merely to save a second table, so a pairing such as 5 with 3
// describes no combined state.
void TstUpgradeTexts::captions_data()
{
    QTest::addColumn<int>("sta");
    QTest::addColumn<int>("sta2");
    QTest::addColumn<QString>("program_en");
    QTest::addColumn<QString>("query_zh");
    QTest::newRow("idle") << 0 << 0 << "program" << QString::fromUtf8(u8"查询");
    // Of the sta2 values listed, only 2 turns the query caption into the stop text; 0, 3, 4 and 5
    // keep the normal one.
    QTest::newRow("downloading, querying") << 1 << 2 << "Stop" << QString::fromUtf8(u8"停止");
    QTest::newRow("handshaking") << 5 << 3 << "Stop" << QString::fromUtf8(u8"查询");
    // A transfer stays armed through the speed change: packets are still due.
    QTest::newRow("changing speed") << 10 << 4 << "Stop" << QString::fromUtf8(u8"查询");
    QTest::newRow("speed changed") << 11 << 0 << "Stop" << QString::fromUtf8(u8"查询");
    QTest::newRow("restoring speed") << 12 << 0 << "Stop" << QString::fromUtf8(u8"查询");
    QTest::newRow("speed restored") << 13 << 0 << "Stop" << QString::fromUtf8(u8"查询");
    QTest::newRow("done") << 2 << 5 << "program" << QString::fromUtf8(u8"查询");
    QTest::newRow("failed") << 3 << 0 << "program" << QString::fromUtf8(u8"查询");
    QTest::newRow("stopped") << 4 << 0 << "program" << QString::fromUtf8(u8"查询");
    QTest::newRow("speed change failed") << 14 << 0 << "program" << QString::fromUtf8(u8"查询");
    QTest::newRow("restore failed") << 15 << 0 << "program" << QString::fromUtf8(u8"查询");
}

void TstUpgradeTexts::captions()
{
    QFETCH(int, sta);
    QFETCH(int, sta2);
    QFETCH(QString, program_en);
    QFETCH(QString, query_zh);
    QCOMPARE(program_button_caption(sta, English), program_en);
    QCOMPARE(query_button_caption(sta2, Chinese), query_zh);
}

// Only code 5 shows the version passed in; for 4, 2 and 0 the query status text replaces it, even
// though a version is supplied.
void TstUpgradeTexts::version_label()
{
    QCOMPARE(version_label_text(5, "KS V2.1", Chinese), QString("KS V2.1"));
    QCOMPARE(version_label_text(4, "KS V2.1", English), QString("stoped"));
    QCOMPARE(version_label_text(2, "KS V2.1", Chinese), QString::fromUtf8(u8"查询中......"));
    QCOMPARE(version_label_text(0, "KS V2.1", English), QString());
    // A query that heard only other packets says so.
    QCOMPARE(version_label_text(3, {}, English, true),
             QString("Failed to get software version: the sensor sent only other packets"));
    QCOMPARE(version_label_text(3, {}, Chinese, true), QString::fromUtf8(u8"获取软件版本失败：传感器只回了其他数据包"));
    // Same code and empty version as above, but with the last argument false the plain table text
    // comes back. The calls that leave this argument out rely on its default.
    QCOMPARE(version_label_text(3, {}, English, false), QString("Failed to get software version"));
}

// The time is rounded to three decimals, so 12.3456 becomes 12.346, and trailing zeros stay, so
// 3.0 becomes 3.000. The English text also uses the full-width colon, which is why its rows go
// through fromUtf8 as well.
void TstUpgradeTexts::program_time_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("Chinese") << 12.3456 << int(Chinese) << QString::fromUtf8(u8"烧录耗时：12.346 秒");
    QTest::newRow("English") << 12.3456 << int(English) << QString::fromUtf8(u8"Program Time：12.346 Sec");
    QTest::newRow("whole seconds") << 3.0 << int(English) << QString::fromUtf8(u8"Program Time：3.000 Sec");
}

void TstUpgradeTexts::program_time()
{
    QFETCH(double, seconds);
    QFETCH(int, language);
    QFETCH(QString, text);
    QCOMPARE(program_time_text(seconds, language), text);
}

// own_text takes the Chinese wording as its key: Chinese returns it unchanged and English returns
// the translation, so the wording passed in must match the stored one.
void TstUpgradeTexts::address_refusal()
{
    QCOMPARE(own_text(u8"地址须为0到255的整数", Chinese), QString::fromUtf8(u8"地址须为0到255的整数"));
    QCOMPARE(own_text(u8"地址须为0到255的整数", English), QString("The address must be a whole number from 0 to 255"));
}

// Generates a main() without an application object, which is enough since these tests only compare
// strings. The moc include after it is needed because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_APPLESS_MAIN(TstUpgradeTexts)
#include "tst_upgrade_texts.moc"
