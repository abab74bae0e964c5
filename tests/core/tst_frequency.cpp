// Transducer frequency selection: the four requests, frequency texts, the display
// rules in both languages, and whole operations (replies, give-up, abandoning).
#include <QtTest>

#include "protocols/frequency.h"
#include "test_support.h"

using testsupport::hex;

// Exercises frequency selection at three levels: the request bytes, the texts and button states
// that fre_display() derives from a set of values, and whole operations on a FrequencySelection.
// In an operation cmd_frequency() or check_cmd_frequency() starts it, frequency_step() hands out
// the next request or gives up, and fre_cmd_rx() takes a reply and says whether sending should
// stop. The tests drive these calls directly, with no timer or port, so one call of
// frequency_step() stands for one sending cycle. The language is passed with each call that
// produces text: 0 is Chinese, 1 English.
Q_DECLARE_METATYPE(ButtonsEnabled)

namespace {

const QByteArray kAuto = hex("AD DA 00 0B FF 01 32 02 00 93 78");
const QByteArray kQuery = hex("AD DA 00 0B FF 01 32 03 00 92 E8");
// Replies: success, failure, step, status, frequency (two bytes), CRC.
const QByteArray kStep1Succ3 = hex("AD DA 00 0F FF 01 B2 03 00 01 00 01 2C 6D 20");
// Ten successes, one failure, step 0 and status 1; 01 2C is 300, high byte first. Step 0 is what
// ends an automatic run or a query.
const QByteArray kStep0Ok300 = hex("AD DA 00 0F FF 01 B2 0A 01 00 01 01 2C 00 45");
// 02 AD is 2 * 256 + 173 = 685, shown as 6.85M.
const QByteArray kStatus1Fre685 = hex("AD DA 00 0F FF 01 B2 00 00 00 01 02 AD FD BF");
const QByteArray kStatus0 = hex("AD DA 00 0F FF 01 B2 00 00 00 00 01 2C 6C EF");
const QByteArray kStatus2 = hex("AD DA 00 0F FF 01 B2 00 00 00 02 01 2C CD 2F");
// Step 1 means the sensor is still working, so a query goes on after this reply.
const QByteArray kStep1Status2 = hex("AD DA 00 0F FF 01 B2 00 00 01 02 01 2C CC D3");

// Takes const char *, which fits u8 literals up to C++17; from C++20 on they are char8_t and would
// not convert.
QString zh(const char *s) { return QString::fromUtf8(s); }

// All six arguments are int, so a swapped pair still compiles. values(1, 0, 1, 3, 300, 1) reads:
// run mode 1, status 0, step 1, three successes, 300 hundredths, running.
FreValues values(int run_mode, int sta, int step, int succ, int fre, int running)
{
    FreValues v;
    v.fre_run_mode = run_mode;
    v.fre_sta = sta;
    v.fre_step = step;
    v.fre_succ_cnt = succ;
    v.current_fre = fre;
    v.frequency_flag = running;
    return v;
}

}  // namespace

// Lets addColumn() and QFETCH carry the type in a QVariant. The macro has to stand outside any
// namespace, which is why it follows the closing brace.
Q_DECLARE_METATYPE(FreValues)

class TstFrequency : public QObject {
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void format_data();
    void format();
    void divisor_label_data();
    void divisor_label();
    void display_data();
    void display();
    void silent_sensor_gives_up();
    void automatic_selection();
    void custom_and_default_data();
    void custom_and_default();
    void query_until_step_0();
    void dropped_replies_keep_counting_data();
    void dropped_replies_keep_counting();
    void valid_reply_resets_count();
    void abandon();
    void reply_without_operation();
};

// The byte after the command picks the operation on the wire: 01 default, 02 automatic, 03 query,
// 04 custom. These are not the run mode numbers of display_data(), where default is 3 and query is
// 4.
void TstFrequency::requests_data()
{
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("default") << default_fre() << hex("AD DA 00 0B FF 01 32 01 00 93 88");
    QTest::newRow("auto") << auto_fre() << kAuto;
    QTest::newRow("query") << check_fre() << kQuery;
    // The divisor travels as the last payload byte, so 16 appears as 0x10.
    QTest::newRow("custom 16") << custom_fre(16) << hex("AD DA 00 0B FF 01 32 04 10 91 14");
    QTest::newRow("custom 7") << custom_fre(7) << hex("AD DA 00 0B FF 01 32 04 07 D1 1A");
    QTest::newRow("custom 0") << custom_fre(0) << hex("AD DA 00 0B FF 01 32 04 00 90 D8");
    // A divisor given with any other selection must not leak into the packet; here 9 leaves the
    // default request unchanged.
    QTest::newRow("mode 3 ignores divisor") << frequency_request(FreDefault, 9) << default_fre();
}

void TstFrequency::requests()
{
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, expected);
    QCOMPARE(built, expected);
}

// Hundredths become a decimal text that drops a trailing zero but keeps at least one decimal: 300
// gives 3.0, 10 gives 0.1, and 5 needs a zero filled in to give 0.05.
void TstFrequency::format_data()
{
    QTest::addColumn<int>("hundredths");
    QTest::addColumn<QString>("text");
    QTest::newRow("300") << 300 << "3.0";
    QTest::newRow("250") << 250 << "2.5";
    QTest::newRow("123") << 123 << "1.23";
    QTest::newRow("5") << 5 << "0.05";
    QTest::newRow("0") << 0 << "0.0";
    QTest::newRow("10") << 10 << "0.1";
    QTest::newRow("1005") << 1005 << "10.05";
    QTest::newRow("65535") << 65535 << "655.35";
}

void TstFrequency::format()
{
    QFETCH(int, hundredths);
    QTEST(format_frequency(hundredths), "text");
}

void TstFrequency::divisor_label_data()
{
    QTest::addColumn<int>("divisor");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("label");
    QTest::newRow("16") << 16 << 0 << "3.0M";
    // The expected labels fit 4800 / divisor in whole hundredths, cut off and not rounded: 4800 /
    // 7 is 685.7 and shows as 6.85M.
    QTest::newRow("7") << 7 << 1 << "6.85M";
    QTest::newRow("1") << 1 << 0 << "48.0M";
    // 4800 / 99 is 48.48, cut to 48 hundredths.
    QTest::newRow("99, whole part") << 99 << 0 << "0.48M";
    // Zero has no quotient, so it gets a text of its own in both languages.
    QTest::newRow("0 zh") << 0 << 0 << zh(u8"无频率");
    QTest::newRow("0 en") << 0 << 1 << "No frequency";
}

void TstFrequency::divisor_label()
{
    QFETCH(int, divisor);
    QFETCH(int, language);
    QTEST(custom_fre_set(divisor, language), "label");
}

void TstFrequency::display_data()
{
    QTest::addColumn<FreValues>("v");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("line");
    QTest::addColumn<ButtonsEnabled>("buttons");  // Enabled comes with both idle captions
    const auto U = ButtonsEnabled::Unchanged;
    const auto E = ButtonsEnabled::Enabled;
    // Run mode 0 means that no operation has been started; the line stays bare whatever the status
    // says, as the next row shows with status 2.
    QTest::newRow("run mode 0 zh") << values(0, 0, 0, 0, 300, 0) << 0 << zh(u8"状态显示：") << U;
    QTest::newRow("run mode 0 en") << values(0, 2, 0, 0, 300, 0) << 1 << "State:" << U;
    QTest::newRow("selecting") << values(2, 2, 0, 0, 300, 1) << 0 << zh(u8"状态显示：选频中") << U;
    QTest::newRow("querying en") << values(4, 2, 0, 0, 300, 1) << 1 << "State:Quering" << U;
    // The running flag alone separates this row from the ended one below: the text is the same in
    // meaning, but the buttons come back only when the operation is over.
    QTest::newRow("no response running") << values(1, 3, 1, 0, 300, 1) << 0 << zh(u8"状态显示：传感器没有响应") << U;
    QTest::newRow("no response ended en") << values(4, 3, 0, 0, 300, 0) << 1 << "State:The sensor did not respond" << E;
    // Three successes show as 30%, ten percent for each.
    QTest::newRow("auto progress") << values(1, 0, 1, 3, 300, 1) << 0 << zh(u8"状态显示：选频中 30%") << U;
    QTest::newRow("auto done zh") << values(1, 1, 0, 10, 300, 0) << 0 << zh(u8"状态显示：选频成功当前频率 3.0M") << E;
    QTest::newRow("auto done en") << values(1, 1, 0, 10, 300, 0) << 1 << "State:Successfully setFrequency  3.0M" << E;
    QTest::newRow("custom success") << values(2, 1, 0, 0, 685, 0) << 0 << zh(u8"状态显示：选频成功当前频率 6.85M") << E;
    QTest::newRow("custom failure en") << values(2, 0, 0, 0, 685, 0) << 1 << "State:Setup failed" << E;
    // Status 2 reads as "in progress" while the operation runs, as in the selecting row above, and
    // as a failure once it has ended.
    QTest::newRow("custom ended on status 2") << values(2, 2, 0, 0, 300, 0) << 0 << zh(u8"状态显示：选频失败") << E;
    QTest::newRow("default success en") << values(3, 1, 0, 0, 300, 0) << 1 << "State:Default restoration succeeded"
                                        << E;
    QTest::newRow("default failure") << values(3, 0, 0, 0, 300, 0) << 0 << zh(u8"状态显示：恢复默认失败") << E;
    // A status of 1 in query mode counts as success even though the running flag is set, and it
    // enables the buttons as well.
    QTest::newRow("query line while running")
        << values(4, 1, 1, 0, 123, 1) << 0 << zh(u8"状态显示：查询成功当前频率 1.23M") << E;
    QTest::newRow("query line en") << values(4, 1, 0, 0, 5, 0) << 1 << "State:Query is successfulFrequency  0.05M" << E;
    // The stopped status wins over the step and the three successes, which would otherwise show as
    // progress.
    QTest::newRow("stopped zh") << values(1, kFreStaStopped, 1, 3, 300, 0) << 0 << zh(u8"状态显示：已停止") << E;
    QTest::newRow("stopped en") << values(4, kFreStaStopped, 1, 3, 300, 0) << 1 << "State:stopped" << E;
}

void TstFrequency::display()
{
    QFETCH(FreValues, v);
    QFETCH(int, language);
    QFETCH(QString, line);
    QFETCH(ButtonsEnabled, buttons);
    const FreDisplay d = fre_display(v, language);
    QCOMPARE(d.status_line, line);
    QCOMPARE(d.buttons, buttons);
    // Captions and Enabled come as a pair, so a display that leaves the buttons unchanged must not
    // touch their captions either. value_or() turns a missing caption into a failed comparison
    // instead of an invalid access.
    if (buttons == ButtonsEnabled::Enabled) {
        QCOMPARE(d.caption_ok.value_or(QString()), language ? QString("OK") : zh(u8"确定"));
        QCOMPARE(d.caption_query.value_or(QString()), language ? QString("Fre Query") : zh(u8"查询频率"));
    } else {
        QVERIFY(!d.caption_ok && !d.caption_query);
    }
}

void TstFrequency::silent_sensor_gives_up()
{
    FrequencySelection f;
    const FreDisplay start = f.cmd_frequency(FreAuto, 0);
    QCOMPARE(start.status_line, zh(u8"状态显示：选频中"));
    QCOMPARE(start.caption_ok.value_or(QString()), zh(u8"选频中"));
    // Only the button that started the operation changes its caption; the query button keeps its
    // own.
    QVERIFY(!start.caption_query);
    QCOMPARE(start.buttons, ButtonsEnabled::Disabled);
    QCOMPARE(f.frequency_flag, 1);

    // The limit is the number of requests sent without a valid reply. The last of them still goes
    // out as usual; the step after it gives up and carries no bytes.
    for (int i = 0; i < kFreMaxUnanswered; ++i) {
        const FreCycle c = f.frequency_step(16, 0);
        QCOMPARE(c.bytes.value_or(QByteArray()), kAuto);
        QVERIFY(!c.gave_up);
    }
    // Started in Chinese, ended in English: the text follows the language given to this very call,
    // not the one at the start.
    const FreCycle last = f.frequency_step(16, 1);
    QVERIFY(!last.bytes);
    QVERIFY(last.send_flag_off);
    QVERIFY(last.gave_up);
    QCOMPARE(last.gave_up->status_line, QString("State:The sensor did not respond"));
    QCOMPARE(last.gave_up->caption_ok.value_or(QString()), QString("OK"));
    QCOMPARE(last.gave_up->caption_query.value_or(QString()), QString("Fre Query"));
    QCOMPARE(last.gave_up->buttons, ButtonsEnabled::Enabled);
    QCOMPARE(f.frequency_flag, 0);
    QCOMPARE(f.fre_sta, kFreStaNoResponse);
    // With the operation over, further steps send nothing, so a caller that keeps stepping does no
    // harm.
    QVERIFY(!f.frequency_step(16, 0).bytes);
}

void TstFrequency::automatic_selection()
{
    FrequencySelection f;
    f.cmd_frequency(FreAuto, 0);
    QCOMPARE(f.frequency_step(16, 0).bytes.value_or(QByteArray()), kAuto);

    const auto progress = f.fre_cmd_rx(kStep1Succ3);
    QVERIFY(progress);
    QVERIFY(!progress->send_flag_off);
    QCOMPARE(fre_display(progress->values, 0).status_line, zh(u8"状态显示：选频中 30%"));
    QCOMPARE(fre_display(progress->values, 0).buttons, ButtonsEnabled::Unchanged);
    // The first progress reply switches the requests from "start" to "query", so the selection is
    // not started again on each cycle.
    QCOMPARE(f.fre_mode, int(FreQuery));
    QCOMPARE(f.frequency_step(16, 0).bytes.value_or(QByteArray()), kQuery);

    const auto done = f.fre_cmd_rx(kStep0Ok300);
    QVERIFY(done);
    QVERIFY(done->send_flag_off);
    QCOMPARE(f.frequency_flag, 0);
    // The run mode stays automatic although queries were sent since. This is what makes the
    // display report a successful selection and not a successful query.
    QCOMPARE(done->values.fre_run_mode, int(FreAuto));
    QCOMPARE(done->values.current_fre, 300);
    const FreDisplay d = fre_display(done->values, 0);
    QCOMPARE(d.status_line, zh(u8"状态显示：选频成功当前频率 3.0M"));
    QCOMPARE(d.buttons, ButtonsEnabled::Enabled);
    QVERIFY(!f.frequency_step(16, 0).bytes);
}

// Each row answers the first request with one reply. Status 1 is success and anything else here is
// failure, including the status 2 that lets a query continue.
void TstFrequency::custom_and_default_data()
{
    QTest::addColumn<int>("selection");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("line");
    QTest::newRow("custom 7 success") << int(FreCustom) << hex("AD DA 00 0B FF 01 32 04 07 D1 1A") << kStatus1Fre685
                                      << zh(u8"状态显示：选频成功当前频率 6.85M");
    QTest::newRow("custom failure") << int(FreCustom) << hex("AD DA 00 0B FF 01 32 04 07 D1 1A") << kStatus0
                                    << zh(u8"状态显示：选频失败");
    QTest::newRow("custom status 2 ends")
        << int(FreCustom) << hex("AD DA 00 0B FF 01 32 04 07 D1 1A") << kStatus2 << zh(u8"状态显示：选频失败");
    QTest::newRow("default status 0") << int(FreDefault) << hex("AD DA 00 0B FF 01 32 01 00 93 88") << kStatus0
                                      << zh(u8"状态显示：恢复默认失败");
    QTest::newRow("default status 2 ends")
        << int(FreDefault) << hex("AD DA 00 0B FF 01 32 01 00 93 88") << kStatus2 << zh(u8"状态显示：恢复默认失败");
    // The same reply as for the custom success, but the default text names no frequency.
    QTest::newRow("default success") << int(FreDefault) << hex("AD DA 00 0B FF 01 32 01 00 93 88") << kStatus1Fre685
                                     << zh(u8"状态显示：恢复默认成功");
}

void TstFrequency::custom_and_default()
{
    QFETCH(int, selection);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QString, line);
    FrequencySelection f;
    f.cmd_frequency(selection, 0);
    // The divisor 7 shows up in the custom request only; the default rows ignore it.
    QCOMPARE(f.frequency_step(7, 0).bytes.value_or(QByteArray()), request);
    const auto r = f.fre_cmd_rx(reply);
    QVERIFY(r);
    QVERIFY(r->send_flag_off);  // the first valid reply ends the operation
    QCOMPARE(f.frequency_flag, 0);
    const FreDisplay d = fre_display(r->values, 0);
    QCOMPARE(d.status_line, line);
    QCOMPARE(d.buttons, ButtonsEnabled::Enabled);
}

void TstFrequency::query_until_step_0()
{
    FrequencySelection f;
    const FreDisplay start = f.check_cmd_frequency(1);
    QCOMPARE(start.status_line, QString("State:Quering"));
    QCOMPARE(start.caption_query.value_or(QString()), QString("Quering"));
    QVERIFY(!start.caption_ok);
    QCOMPARE(start.buttons, ButtonsEnabled::Disabled);
    // A query has no divisor, so the 0 passed here does not affect its bytes.
    QCOMPARE(f.frequency_step(0, 1).bytes.value_or(QByteArray()), kQuery);

    // Step 1 keeps the operation alive, and the same query is sent again on the next cycle.
    const auto running = f.fre_cmd_rx(kStep1Status2);
    QVERIFY(running && !running->send_flag_off);
    QCOMPARE(fre_display(running->values, 1).status_line, QString("State:Quering"));
    QCOMPARE(f.frequency_step(0, 1).bytes.value_or(QByteArray()), kQuery);

    const auto done = f.fre_cmd_rx(kStep0Ok300);
    QVERIFY(done && done->send_flag_off);
    QCOMPARE(fre_display(done->values, 1).status_line, QString("State:Query is successfulFrequency  3.0M"));
}

// The rows fail for different reasons: a CRC in the wrong order, bytes before or after, a packet
// too short to hold the fields, and a wrong header. The stray-byte rows show that a reply must be
// exactly one packet, as the strict check wants it.
void TstFrequency::dropped_replies_keep_counting_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("CRC swapped") << hex("AD DA 00 0F FF 01 B2 0A 01 00 01 01 2C 45 00");
    QTest::newRow("stray byte before") << hex("00") + kStep0Ok300;
    QTest::newRow("byte after") << kStep0Ok300 + hex("EE");
    // Its CRC and header are right, but its 11 bytes stop short of the fields a reply needs.
    QTest::newRow("valid packet under 13 bytes") << kAuto;
    QTest::newRow("wrong header") << hex("AD DB 00 0F FF 01 B2 0A 01 00 01 01 2C 00 45");
}

void TstFrequency::dropped_replies_keep_counting()
{
    QFETCH(QByteArray, reply);
    FrequencySelection f;
    f.cmd_frequency(FreAuto, 0);
    for (int i = 0; i < 5; ++i)
        QVERIFY(f.frequency_step(16, 0).bytes);
    QVERIFY(!f.fre_cmd_rx(reply));
    QCOMPARE(f.current_fre, uint16_t(kFreDefaultHundredths));
    // The rows built on the finished reply carry status 1, so a dropped reply that had been read
    // after all would show here.
    QCOMPARE(f.fre_sta, kFreStaRunning);
    for (int i = 0; i < 5; ++i)
        QVERIFY(f.frequency_step(16, 0).bytes);
    // Five requests before the bad reply and five after it use up the limit together, since the
    // reply in between did not reset the count.
    QVERIFY(f.frequency_step(16, 0).gave_up);
}

void TstFrequency::valid_reply_resets_count()
{
    FrequencySelection f;
    f.cmd_frequency(FreAuto, 0);
    // Nine unanswered requests are one short of the limit. If the reply below did not reset the
    // count, the operation would give up after one more.
    for (int i = 0; i < 9; ++i)
        f.frequency_step(16, 0);
    // Step 0 while the automatic request is repeated neither ends nor switches to querying.
    const auto r = f.fre_cmd_rx(kStatus0);
    QVERIFY(r && !r->send_flag_off);
    // The reply has step 0 and status 0, so the automatic request itself goes on being sent.
    QCOMPARE(f.fre_mode, int(FreAuto));
    for (int i = 0; i < kFreMaxUnanswered; ++i)
        QCOMPARE(f.frequency_step(16, 0).bytes.value_or(QByteArray()), kAuto);
    QVERIFY(f.frequency_step(16, 0).gave_up);
}

void TstFrequency::abandon()
{
    FrequencySelection f;
    // Without an operation there is nothing to show, and the result is empty.
    QVERIFY(!f.end_operation(0));  // nothing runs
    f.cmd_frequency(FreAuto, 0);
    f.frequency_step(16, 0);
    // Moves the run on to querying first, so the stop is tested in the middle of an operation that
    // has made progress.
    f.fre_cmd_rx(kStep1Succ3);
    const auto d = f.end_operation(0);
    QVERIFY(d);
    QCOMPARE(d->status_line, zh(u8"状态显示：已停止"));
    QCOMPARE(d->buttons, ButtonsEnabled::Enabled);
    QCOMPARE(d->caption_ok.value_or(QString()), zh(u8"确定"));
    QCOMPARE(f.frequency_flag, 0);
    // A stop also silences the steps that may still follow it.
    QVERIFY(!f.frequency_step(16, 0).bytes);
    // A language switch renders the same end.
    QCOMPARE(fre_display(f.values(), 1).status_line, QString("State:stopped"));
}

// A valid reply that arrives with nothing running is still read, and the frequency it reports is
// kept. No run mode is set, though, so the status line stays bare and claims no success.
void TstFrequency::reply_without_operation()
{
    FrequencySelection f;
    const auto r = f.fre_cmd_rx(kStatus1Fre685);
    QVERIFY(r);
    QCOMPARE(f.current_fre, uint16_t(685));
    QCOMPARE(r->values.fre_run_mode, 0);
    QCOMPARE(fre_display(r->values, 0).status_line, zh(u8"状态显示："));
}

QTEST_APPLESS_MAIN(TstFrequency)
#include "tst_frequency.moc"
