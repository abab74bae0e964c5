// Switch-output settings of tab 2: command bytes, the acknowledgement check, the
// set/stop flow with its priorities, and the status texts in both languages.
#include <QtTest>

#include "protocols/switch_output.h"
#include "test_support.h"

using testsupport::hex;

// Needed before SwitchSetting can be a column of a test table.
Q_DECLARE_METATYPE(SwitchSetting)

class TstSwitchOutput : public QObject {
    Q_OBJECT
private slots:
    void threshold_command_data();
    void threshold_command();
    void polarity_command_data();
    void polarity_command();
    void acknowledgement_data();
    void acknowledgement();
    void start_and_stop_by_caption();
    void threshold_goes_first();
    void nothing_running_hands_over();
    void threshold_without_number();
    void texts_data();
    void texts();
};

// The command is FB 05, the value high byte first, and the low byte of the sum: 1000 is 03 E8, and
// FB + 05 + 03 + E8 = 1EB gives EB.
void TstSwitchOutput::threshold_command_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("bytes");  // empty: nothing to send
    QTest::newRow("1000") << "1000" << hex("FB 05 03 E8 EB");
    QTest::newRow("65535") << "65535" << hex("FB 05 FF FF FE");
    // FB + 05 is already 100, so the check byte is 00.
    QTest::newRow("0, sum wraps") << "0" << hex("FB 05 00 00 00");
    // 70000 - 65536 = 4464, which is 11 70. Out-of-range numbers are cut to 16 bits and sent, not
    // refused.
    QTest::newRow("70000 low 16 bits") << "70000" << hex("FB 05 11 70 81");
    // The same bytes as for 65535: once cut to 16 bits the two cannot be told apart.
    QTest::newRow("-1 two's complement") << "-1" << hex("FB 05 FF FF FE");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("letters") << "12a" << QByteArray();
}

void TstSwitchOutput::threshold_command()
{
    QFETCH(QString, field);
    QFETCH(QByteArray, bytes);
    // An absent command is turned into empty bytes, so one column serves for both outcomes.
    QCOMPARE(kg_threshold_cmd(field).value_or(QByteArray()), bytes);
}

void TstSwitchOutput::polarity_command_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("bytes");
    // Index and value run opposite ways: index 0 sends 01 and index 1 sends 00.
    QTest::newRow("positive output") << 0 << hex("FB 06 00 01 02");
    QTest::newRow("negative output") << 1 << hex("FB 06 00 00 01");
}

void TstSwitchOutput::polarity_command()
{
    QFETCH(int, index);
    QFETCH(QByteArray, bytes);
    QCOMPARE(kg_polarity_cmd(index), bytes);
}

// An acknowledgement is FB, the command with bit 7 set, two bytes, a status and the sum. In the
// refused rows the setting column is only a filler, as the test returns before reading it.
void TstSwitchOutput::acknowledgement_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<SwitchSetting>("setting");
    QTest::newRow("threshold") << hex("FB 85 00 00 00 80") << true << SwitchSetting::Threshold;
    QTest::newRow("polarity") << hex("FB 86 00 00 00 81") << true << SwitchSetting::Polarity;
    // The sum still covers these bytes: FB + 85 + 12 + 34 = 1C6, so the check byte is C6.
    QTest::newRow("bytes 2-3 not examined") << hex("FB 85 12 34 00 C6") << true << SwitchSetting::Threshold;
    QTest::newRow("bytes after") << hex("FB 85 00 00 00 80 FF") << true << SwitchSetting::Threshold;
    // The sum is right (FB + 85 + 01 = 181), so the status alone refuses it. The rows for a wrong
    // header and a missing bit 7 also carry right sums.
    QTest::newRow("status 1 ignored") << hex("FB 85 00 00 01 81") << false << SwitchSetting::Threshold;
    QTest::newRow("wrong sum") << hex("FB 85 00 00 00 81") << false << SwitchSetting::Threshold;
    QTest::newRow("five bytes") << hex("FB 85 00 00 00") << false << SwitchSetting::Threshold;
    QTest::newRow("wrong header") << hex("FA 85 00 00 00 7F") << false << SwitchSetting::Threshold;
    QTest::newRow("command without bit 7") << hex("FB 05 00 00 00 00") << false << SwitchSetting::Threshold;
}

void TstSwitchOutput::acknowledgement()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, accepted);
    QFETCH(SwitchSetting, setting);
    SwitchOutput s;
    // Both settings run, so the test sees that an acknowledgement ends its own setting and leaves
    // the other going.
    s.threshold_flag = 1;
    s.kg_polarity_flag = 1;
    const auto change = s.kg_threshold_rx(frame);
    QCOMPARE(change.has_value(), accepted);
    // A refused frame must leave both flags as they were. The return is needed too: there is no
    // change to dereference below.
    if (!accepted) {
        QCOMPARE(s.threshold_flag, 1);
        QCOMPARE(s.kg_polarity_flag, 1);
        return;
    }
    QCOMPARE(change->setting, setting);
    QCOMPARE(change->state, int(SwitchAcknowledged));
    QVERIFY(!change->send_flag);
    QCOMPARE(s.threshold_flag, setting == SwitchSetting::Threshold ? 0 : 1);
    QCOMPARE(s.kg_polarity_flag, setting == SwitchSetting::Polarity ? 0 : 1);
}

void TstSwitchOutput::start_and_stop_by_caption()
{
    SwitchOutput s;
    // The caption on the button decides what a press does: the language 0 word for Set starts, the
    // word for Stop ends.
    const auto start = s.kg_threshold_start(QString::fromUtf8(u8"设置"), 0);
    QVERIFY(start);
    QCOMPARE(start->state, int(SwitchStarted));
    QVERIFY(start->send_flag);
    QCOMPARE(s.threshold_flag, 1);
    // A caption of the other language is no button state.
    QVERIFY(!s.kg_threshold_start("Stop", 0));
    QCOMPARE(s.threshold_flag, 1);
    const auto stop = s.kg_threshold_start(QString::fromUtf8(u8"停止"), 0);
    QVERIFY(stop);
    QCOMPARE(stop->state, int(SwitchStopped));
    QVERIFY(!stop->send_flag);
    QCOMPARE(s.threshold_flag, 0);

    const auto polarity = s.kg_polarity_start("Set", 1);
    QVERIFY(polarity);
    QCOMPARE(polarity->setting, SwitchSetting::Polarity);
    QCOMPARE(s.kg_polarity_flag, 1);
    // The threshold was stopped above, so the polarity setting alone keeps running() true.
    QVERIFY(s.running());
}

// Both settings are started before the first build, and the threshold command must come first. The
// polarity command follows only after the acknowledgement has cleared the threshold flag.
void TstSwitchOutput::threshold_goes_first()
{
    SwitchOutput s;
    s.kg_threshold_start("Set", 1);
    s.kg_polarity_start("Set", 1);
    const SwitchCycle first = s.build("1000", 1);
    QVERIFY(first.handled);
    QCOMPARE(first.bytes.value_or(QByteArray()), hex("FB 05 03 E8 EB"));
    QVERIFY(s.kg_threshold_rx(hex("FB 85 00 00 00 80")));
    // The polarity setting still runs; its command follows once the send flag is on again.
    QVERIFY(s.running());
    // The second argument is the polarity index: 1 gives value 00 and the sum FB + 06 = 101, so
    // the check byte is 01.
    QCOMPARE(s.build("1000", 1).bytes.value_or(QByteArray()), hex("FB 06 00 00 01"));
}

void TstSwitchOutput::nothing_running_hands_over()
{
    SwitchOutput s;
    QVERIFY(!s.running());
    const SwitchCycle c = s.build("1000", 0);
    // An unhandled cycle without bytes leaves the turn to whatever else the caller may send.
    QVERIFY(!c.handled);
    QVERIFY(!c.bytes);
}

void TstSwitchOutput::threshold_without_number()
{
    SwitchOutput s;
    // The flag is set directly, without a button press, as only build() is under test. A handled
    // cycle without bytes differs from an unhandled one: the turn is used up though nothing is
    // sent.
    s.threshold_flag = 1;
    const SwitchCycle c = s.build("", 0);
    QVERIFY(c.handled);  // no frequency step in its place
    QVERIFY(!c.bytes);
}

// States 1, 2 and 3 are started, stopped and done. While a setting runs the button offers Stop; in
// the other two states it offers Set again. The done rows cover both settings in both languages,
// since each has its own text.
void TstSwitchOutput::texts_data()
{
    QTest::addColumn<SwitchSetting>("setting");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("caption");
    QTest::newRow("started zh") << SwitchSetting::Threshold << 1 << 0 << QString::fromUtf8(u8"设置中...")
                                << QString::fromUtf8(u8"停止");
    QTest::newRow("started en") << SwitchSetting::Polarity << 1 << 1 << "Setting..."
                                << "Stop";
    QTest::newRow("stopped zh") << SwitchSetting::Polarity << 2 << 0 << QString::fromUtf8(u8"已停止")
                                << QString::fromUtf8(u8"设置");
    QTest::newRow("stopped en") << SwitchSetting::Threshold << 2 << 1 << "stopped"
                                << "Set";
    QTest::newRow("threshold done zh") << SwitchSetting::Threshold << 3 << 0 << QString::fromUtf8(u8"门限值设置成功")
                                       << QString::fromUtf8(u8"设置");
    QTest::newRow("threshold done en") << SwitchSetting::Threshold << 3 << 1 << "Threshold value set successfully"
                                       << "Set";
    QTest::newRow("polarity done zh") << SwitchSetting::Polarity << 3 << 0 << QString::fromUtf8(u8"输出极性设置成功")
                                      << QString::fromUtf8(u8"设置");
    QTest::newRow("polarity done en") << SwitchSetting::Polarity << 3 << 1 << "Polarity set successfully"
                                      << "Set";
}

void TstSwitchOutput::texts()
{
    QFETCH(SwitchSetting, setting);
    QFETCH(int, state);
    QFETCH(int, language);
    // QTEST fetches the expected value from the named column itself, so status and caption need no
    // QFETCH.
    QTEST(switch_status_text(setting, state, language), "status");
    QTEST(switch_button_caption(state, language), "caption");
}

// The tests need no event loop, so main() is made without an application object.
QTEST_APPLESS_MAIN(TstSwitchOutput)
#include "tst_switch_output.moc"
