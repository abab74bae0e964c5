// Tab 2 end to end: switch-output settings and transducer frequency operations of the
// program against the virtual sensor over a real pseudo-terminal.
#include "link_fixture.h"
#include "protocols/checksum.h"

#include <QMutexLocker>

using sim::RequestKind;
using testsupport::hex;

namespace {

// Ten requests take about 10 seconds, so this leaves as much again for a slow machine.
constexpr int kGiveUpWaitMs = 20000;  // ten requests one second apart

// Turns spaced hex text into bytes and appends the two CRC bytes, so the text must leave them out:
// nine bytes given make an 11-byte request.
QByteArray packet(const char *spaced)
{
    QByteArray bytes = hex(spaced);
    append_crc16(bytes);
    return bytes;
}

// Both requests carry their CRC as literal bytes, so comparing against them also checks the
// checksum the program computes, without relying on append_crc16.
const QByteArray kAuto = hex("AD DA 00 0B FF 01 32 02 00 93 78");
const QByteArray kQuery = hex("AD DA 00 0B FF 01 32 03 00 92 E8");

// The requests of one kind that the sensor received, in order.
QList<QByteArray> requests_of(const sim::VirtualSensor &sensor, RequestKind kind)
{
    QList<QByteArray> found;
    for (const auto &request : sensor.requests())
        if (request.kind == kind)
            found << request.bytes;
    return found;
}

// The lambda returns LinkState by value, so the flag is read from a copy. It is 1 while a
// frequency operation is under way and 0 once it has succeeded, failed or been stopped.
int frequency_flag(LinkFixture &f)
{
    return f.ctx->rx_data_app.with_state([](const LinkState &s) { return s; }).frequency.frequency_flag;
}

// Reads 1 while a switch setting is being repeated and 0 after it is acknowledged or stopped, or
// after a frequency operation has ended.
int send_flag(LinkFixture &f) { return f.ctx->rx_data_app.CMD_Send_Falg.load(); }

// The status line as shown after each frequency reply.
class FrequencyLines {
public:
    // Create this before the click that starts an operation, or the first reply's line is missed.
    // The lambda captures this object's address, so a copy would not collect any lines itself.
    explicit FrequencyLines(LinkFixture &f)
    {
        // Connected after the bridge's own slot, so the line is read once it is written.
        QObject::connect(&f.ctx->app_singal, &SingalBoxSignals::singal_fre, &f.ui(),
                         [this, &f] { lines << f.ui().label_47->text(); });
    }
    QStringList lines;
};

// True when no frequency operation holds the buttons: both must be enabled and show their resting
// captions again. Checking the captions too catches an end path that enables a button but leaves
// its running text.
bool buttons_idle(MainUi &ui)
{
    return ui.pushButton_32->isEnabled() && ui.pushButton_33->isEnabled()
        && ui.pushButton_32->text() == QStringLiteral("确定") && ui.pushButton_33->text() == QStringLiteral("查询频率");
}

QPushButton *switch_button(MainUi &ui, bool threshold) { return threshold ? ui.pushButton_3 : ui.pushButton_4; }

}  // namespace

class TestParametersE2e : public QObject {
    Q_OBJECT
private slots:
    void switch_setting_repeats_until_acknowledged_data();
    void switch_setting_repeats_until_acknowledged();
    void stop_before_any_acknowledgement_data();
    void stop_before_any_acknowledgement();
    void threshold_without_number_sends_nothing();
    void automatic_selection_data();
    void automatic_selection();
    void single_reply_operations_data();
    void single_reply_operations();
    void silent_sensor_gets_ten_requests();
    void operation_waiting_behind_switch_setting_ends_data();
    void operation_waiting_behind_switch_setting_ends();
    void reselecting_tab_ends_operation();
    void closing_port_ends_operation();
    void buttons_do_nothing_while_port_closed();
};

void TestParametersE2e::switch_setting_repeats_until_acknowledged_data()
{
    QTest::addColumn<bool>("threshold");
    QTest::addColumn<int>("polarity_index");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("success");
    // The value travels high byte first: 1000 is 0x03E8, sent as 03 E8. The last byte equals the
    // low byte of the sum of the four before it: FB + 05 + 03 + E8 = 0x1EB, giving EB. The test
    // does not fill in the threshold field, so 1000 has to be its initial content.
    QTest::newRow("threshold 1000") << true << 0 << hex("FB 05 03 E8 EB") << "门限值设置成功";
    // Index 1 in the combo box goes out as value 0, which is also the polarity the sensor must
    // hold at the end.
    QTest::newRow("polarity negative") << false << 1 << hex("FB 06 00 00 01") << "输出极性设置成功";
}

void TestParametersE2e::switch_setting_repeats_until_acknowledged()
{
    QFETCH(bool, threshold);
    QFETCH(int, polarity_index);
    QFETCH(QByteArray, command);
    QFETCH(QString, success);
    sim::Options options;
    options.switch_status = 1;  // not accepted yet
    LinkFixture f(options);
    MainUi &ui = f.ui();
    f.select_tab(2);
    QVERIFY(f.open());
    ui.comboBox_4->setCurrentIndex(polarity_index);
    const RequestKind kind = threshold ? RequestKind::SwitchThreshold : RequestKind::SwitchPolarity;
    QPushButton *button = switch_button(ui, threshold);

    button->click();
    QCOMPARE(button->text(), QStringLiteral("停止"));
    QCOMPARE(ui.label_12->text(), QStringLiteral("设置中..."));
    // The 0.5 passed in is not what comes back: a switch setting repeats every 0.1 seconds, while
    // a frequency operation uses 1.0.
    QCOMPARE(f.ctx->rx_data_app.command_cycle(2, 0.5), 0.1);

    // Acknowledgements with a non-zero status are ignored: the command repeats.
    QVERIFY(f.sensor().wait_for_requests(kind, 3, LinkFixture::kWaitMs));
    QCOMPARE(ui.label_12->text(), QStringLiteral("设置中..."));
    QCOMPARE(button->text(), QStringLiteral("停止"));
    QCOMPARE(send_flag(f), 1);

    // Changed while the command is still repeating, so a later repeat gets the zero status and
    // ends the setting without another click.
    f.sensor().update([](sim::Options &o) { o.switch_status = 0; });
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_12->text(), success, LinkFixture::kWaitMs);
    QCOMPARE(button->text(), QStringLiteral("设置"));
    QCOMPARE(send_flag(f), 0);
    if (threshold)
        QCOMPARE(f.sensor().switch_threshold(), 1000);
    else
        QCOMPARE(f.sensor().switch_polarity(), 0);

    const QList<QByteArray> sent = requests_of(f.sensor(), kind);
    // Three requests were seen before the status changed, and at least one more was needed to get
    // the accepting reply.
    QVERIFY(sent.size() >= 4);
    for (const QByteArray &bytes : sent)
        QCOMPARE(bytes, command);
    // At a 0.1 second cycle, about four more commands would arrive in this time if the repeating
    // had not stopped.
    QTest::qWait(400);  // no command after the acknowledgement
    QCOMPARE(requests_of(f.sensor(), kind).size(), sent.size());
}

void TestParametersE2e::stop_before_any_acknowledgement_data()
{
    QTest::addColumn<bool>("threshold");
    QTest::newRow("threshold") << true;
    QTest::newRow("polarity") << false;
}

void TestParametersE2e::stop_before_any_acknowledgement()
{
    QFETCH(bool, threshold);
    sim::Options options;
    // With no replies at all, only the second click can end the setting.
    options.silent = true;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    f.select_tab(2);
    QVERIFY(f.open());
    const RequestKind kind = threshold ? RequestKind::SwitchThreshold : RequestKind::SwitchPolarity;
    QPushButton *button = switch_button(ui, threshold);

    button->click();
    QVERIFY(f.sensor().wait_for_requests(kind, 2, LinkFixture::kWaitMs));
    // The same button now acts as stop. Its effect is checked without polling, so the status,
    // caption and send flag must change within the click itself.
    button->click();
    QCOMPARE(ui.label_12->text(), QStringLiteral("已停止"));
    QCOMPARE(button->text(), QStringLiteral("设置"));
    QCOMPARE(send_flag(f), 0);

    QTest::qWait(200);  // a command written just before the click may still be on its way
    const int sent = requests_of(f.sensor(), kind).size();
    // The count has settled by now; 500 ms would hold about five further commands if the stop had
    // not taken effect.
    QTest::qWait(500);
    QCOMPARE(requests_of(f.sensor(), kind).size(), sent);
}

void TestParametersE2e::threshold_without_number_sends_nothing()
{
    LinkFixture f;
    MainUi &ui = f.ui();
    f.select_tab(2);
    QVERIFY(f.open());
    ui.lineEdit_3->setText(QStringLiteral("abc"));
    ui.pushButton_3->click();
    // Refused at the click: nothing starts, nothing goes out, the status says why.
    QCOMPARE(ui.pushButton_3->text(), QStringLiteral("设置"));
    QCOMPARE(ui.label_12->text(), QStringLiteral("门限值须为0到65535的整数"));
    QTest::qWait(300);
    // Counts everything received, not just threshold commands, so this also rules out a malformed
    // or different request.
    QCOMPARE(f.sensor().received_count(), qint64(0));

    // The upper limit of the accepted range, sent as FF FF. The sum FB + 05 + FF + FF is 0x2FE, so
    // the last byte is FE. It also shows that the earlier refusal does not block a later valid
    // setting.
    ui.lineEdit_3->setText(QStringLiteral("65535"));
    ui.pushButton_3->click();
    QVERIFY(f.sensor().wait_for_requests(RequestKind::SwitchThreshold, 1, LinkFixture::kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_12->text(), QStringLiteral("门限值设置成功"), LinkFixture::kWaitMs);
    QCOMPARE(requests_of(f.sensor(), RequestKind::SwitchThreshold).first(), hex("FB 05 FF FF FE"));
    QCOMPARE(f.sensor().switch_threshold(), 65535);
}

void TestParametersE2e::automatic_selection_data()
{
    QTest::addColumn<int>("progress_status");
    QTest::addColumn<QStringList>("lines");
    const QString success = QStringLiteral("状态显示：选频成功当前频率 3.0M");
    // Three progress replies with success counts 2, 5 and 7, then the chosen frequency.
    QTest::newRow("progress replies with status 1 show the percentage")
        << 1 << QStringList{"状态显示：选频中 20%", "状态显示：选频中 50%", "状态显示：选频中 70%", success};
    QTest::newRow("progress replies with status 2 show the running line")
        << 2 << QStringList{"状态显示：选频中", "状态显示：选频中", "状态显示：选频中", success};
}

void TestParametersE2e::automatic_selection()
{
    QFETCH(int, progress_status);
    QFETCH(QStringList, lines);
    sim::Options options;
    options.auto_steps = 3;
    // 0x012C is 300, in hundredths: the status line shows it as 3.0M.
    options.auto_frequency = 0x012C;
    options.progress_status = uint8_t(progress_status);
    LinkFixture f(options);
    MainUi &ui = f.ui();
    FrequencyLines shown(f);
    f.select_tab(2);
    QVERIFY(f.open());
    // Automatic selection is the initial choice. Other tests here rely on it when they click
    // pushButton_32 without picking a radio button first.
    QVERIFY(ui.radioButton_7->isChecked());

    ui.pushButton_32->click();
    QCOMPARE(ui.label_47->text(), QStringLiteral("状态显示：选频中"));
    QCOMPARE(ui.pushButton_32->text(), QStringLiteral("选频中"));
    QVERIFY(!ui.pushButton_32->isEnabled());
    QVERIFY(!ui.pushButton_33->isEnabled());
    QCOMPARE(f.ctx->rx_data_app.command_cycle(2, 0.5), 1.0);

    // Four replies are due with requests one second apart, hence the longer limit. Waiting for the
    // count first means the comparison below sees the whole sequence.
    QTRY_COMPARE_WITH_TIMEOUT(shown.lines.size(), lines.size(), 4 * LinkFixture::kWaitMs);
    QCOMPARE(shown.lines, lines);
    QVERIFY(buttons_idle(ui));
    QCOMPARE(frequency_flag(f), 0);
    QCOMPARE(send_flag(f), 0);
    // The end of the operation brings back the short cycle. The 300 ms wait below therefore has
    // room for about three stray requests.
    QCOMPARE(f.ctx->rx_data_app.command_cycle(2, 0.5), 0.1);

    // The automatic request once, then the query until the selection ended.
    QTest::qWait(300);
    // Four requests match the four lines: the automatic request and the first two queries bring
    // the three progress replies, and the third query brings the chosen frequency.
    QCOMPARE(requests_of(f.sensor(), RequestKind::Packet), (QList<QByteArray>{kAuto, kQuery, kQuery, kQuery}));
}

void TestParametersE2e::single_reply_operations_data()
{
    QTest::addColumn<QString>("operation");  // radio button or query
    QTest::addColumn<int>("divisor");
    QTest::addColumn<int>("sensor_status");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("line");
    // The divisor is the last byte before the CRC, here 07. The restore and query requests have 00
    // in that place, so the spin box value does not show in them.
    const QByteArray custom7 = packet("AD DA 00 0B FF 01 32 04 07");
    const QByteArray restore = hex("AD DA 00 0B FF 01 32 01 00 93 88");
    QTest::newRow("custom accepted") << "custom" << 7 << 1 << custom7 << "状态显示：选频成功当前频率 6.85M";
    QTest::newRow("custom refused") << "custom" << 7 << 0 << custom7 << "状态显示：选频失败";
    // Status 2 keeps an automatic selection running, but here it counts as failure: these
    // operations take their first reply as final.
    QTest::newRow("custom still running") << "custom" << 7 << 2 << custom7 << "状态显示：选频失败";
    QTest::newRow("default restored") << "default" << 16 << 1 << restore << "状态显示：恢复默认成功";
    QTest::newRow("default refused") << "default" << 16 << 0 << restore << "状态显示：恢复默认失败";
    QTest::newRow("default still running") << "default" << 16 << 2 << restore << "状态显示：恢复默认失败";
    QTest::newRow("query") << "query" << 16 << 1 << kQuery << "状态显示：查询成功当前频率 3.0M";
}

void TestParametersE2e::single_reply_operations()
{
    QFETCH(QString, operation);
    QFETCH(int, divisor);
    QFETCH(int, sensor_status);
    QFETCH(QByteArray, request);
    QFETCH(QString, line);
    sim::Options options;
    options.frequency_status = uint8_t(sensor_status);
    LinkFixture f(options);
    MainUi &ui = f.ui();
    FrequencyLines shown(f);
    f.select_tab(2);
    QVERIFY(f.open());
    ui.spinBox->setValue(divisor);
    if (operation == QLatin1String("custom"))
        ui.radioButton_8->setChecked(true);
    else if (operation == QLatin1String("default"))
        ui.radioButton_9->setChecked(true);

    // Query has its own button. Custom and default share pushButton_32 with automatic selection,
    // and the radio button decides which request it sends.
    const bool query = operation == QLatin1String("query");
    QPushButton *button = query ? ui.pushButton_33 : ui.pushButton_32;
    button->click();
    QCOMPARE(button->text(), query ? QStringLiteral("查询中") : QStringLiteral("选频中"));
    QCOMPARE(ui.label_47->text(), query ? QStringLiteral("状态显示：查询中") : QStringLiteral("状态显示：选频中"));

    QTRY_COMPARE_WITH_TIMEOUT(shown.lines.size(), 1, 2 * LinkFixture::kWaitMs);
    QCOMPARE(shown.lines.first(), line);
    QVERIFY(buttons_idle(ui));
    QCOMPARE(frequency_flag(f), 0);
    QCOMPARE(send_flag(f), 0);
    QTest::qWait(300);
    // Exactly one request: the first reply ends the operation whether it reports success or
    // failure, and nothing is repeated after it.
    QCOMPARE(requests_of(f.sensor(), RequestKind::Packet), QList<QByteArray>{request});
}

void TestParametersE2e::silent_sensor_gets_ten_requests()
{
    sim::Options options;
    options.silent = true;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    f.select_tab(2);
    QVERIFY(f.open());
    ui.pushButton_32->click();
    QVERIFY(!ui.pushButton_32->isEnabled());

    // Only the program's own limit can end this operation, since the sensor does not answer and
    // nothing else is clicked.
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_47->text(), QStringLiteral("状态显示：传感器没有响应"), kGiveUpWaitMs);
    QVERIFY(buttons_idle(ui));
    QCOMPARE(frequency_flag(f), 0);
    QCOMPARE(send_flag(f), 0);
    QCOMPARE(f.ctx->rx_data_app.with_state([](const LinkState &s) { return s; }).frequency.fre_sta, 3);
    QTest::qWait(300);
    const QList<QByteArray> sent = requests_of(f.sensor(), RequestKind::Packet);
    // All ten are the automatic request. The switch to the query seen in automatic_selection comes
    // only after a reply, so it must not happen here.
    QCOMPARE(sent, QVector<QByteArray>(10, kAuto).toList());
}

void TestParametersE2e::operation_waiting_behind_switch_setting_ends_data()
{
    QTest::addColumn<bool>("acknowledged");
    QTest::newRow("threshold acknowledged") << true;
    QTest::newRow("threshold stopped") << false;
}

// Starts a frequency operation, then a threshold setting that takes over the sending. However the
// setting ends, the waiting operation must end as stopped rather than resume or leave its buttons
// disabled.
void TestParametersE2e::operation_waiting_behind_switch_setting_ends()
{
    QFETCH(bool, acknowledged);
    sim::Options options;
    options.silent = true;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    f.select_tab(2);
    QVERIFY(f.open());
    ui.pushButton_32->click();
    QVERIFY(f.sensor().wait_for_requests(RequestKind::Packet, 1, LinkFixture::kWaitMs));
    ui.pushButton_3->click();
    // The limit is doubled because the frequency operation's one-second cycle may have to run out
    // before the threshold gets its turn.
    QVERIFY(f.sensor().wait_for_requests(RequestKind::SwitchThreshold, 1, 2 * LinkFixture::kWaitMs));
    // The operation is still pending at this point, which is what makes the ending below
    // meaningful.
    QVERIFY(!ui.pushButton_32->isEnabled());

    if (acknowledged) {
        // The threshold command is still repeating, so its next repeat is answered and ends the
        // setting.
        f.sensor().set_silent(false);
        QTRY_COMPARE_WITH_TIMEOUT(ui.label_12->text(), QStringLiteral("门限值设置成功"), 2 * LinkFixture::kWaitMs);
    } else {
        ui.pushButton_3->click();
        QCOMPARE(ui.label_12->text(), QStringLiteral("已停止"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_47->text(), QStringLiteral("状态显示：已停止"), LinkFixture::kWaitMs);
    QVERIFY(buttons_idle(ui));
    QCOMPARE(frequency_flag(f), 0);
    QCOMPARE(send_flag(f), 0);
    // Only the first automatic request went out: the threshold had the turn after it.
    QCOMPARE(requests_of(f.sensor(), RequestKind::Packet), QList<QByteArray>{kAuto});
}

void TestParametersE2e::reselecting_tab_ends_operation()
{
    sim::Options options;
    options.silent = true;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    f.select_tab(2);
    QVERIFY(f.open());
    ui.pushButton_33->click();
    QCOMPARE(ui.pushButton_33->text(), QStringLiteral("查询中"));
    // Waits until the query is really on the line, so the tab change interrupts a running
    // operation and not one about to start.
    QVERIFY(f.sensor().wait_for_requests(RequestKind::Packet, 1, LinkFixture::kWaitMs));

    f.select_tab(3);
    QCOMPARE(frequency_flag(f), 1);  // only selecting tab 2 again ends it
    f.select_tab(2);
    // Compared without polling: the operation has to be ended by the time select_tab returns.
    QCOMPARE(ui.label_47->text(), QStringLiteral("状态显示：已停止"));
    QVERIFY(buttons_idle(ui));
    QCOMPARE(frequency_flag(f), 0);
    QCOMPARE(send_flag(f), 0);
}

void TestParametersE2e::closing_port_ends_operation()
{
    sim::Options options;
    options.silent = true;
    LinkFixture f(options);
    MainUi &ui = f.ui();
    f.select_tab(2);
    QVERIFY(f.open());
    ui.pushButton_32->click();
    QVERIFY(f.sensor().wait_for_requests(RequestKind::Packet, 1, LinkFixture::kWaitMs));
    // This button toggles the port, so with the port open the click closes it. The caption going
    // back to the open text confirms that.
    ui.pushButton->click();
    QCOMPARE(ui.pushButton->text(), QStringLiteral("打开串口"));
    QCOMPARE(ui.label_47->text(), QStringLiteral("状态显示：已停止"));
    QVERIFY(buttons_idle(ui));
    QCOMPARE(frequency_flag(f), 0);
}

void TestParametersE2e::buttons_do_nothing_while_port_closed()
{
    LinkFixture f;
    MainUi &ui = f.ui();
    f.select_tab(2);
    // Taken from the label instead of a fixed string, so the test holds whatever the idle text is.
    const QString before = ui.label_47->text();
    ui.pushButton_32->click();
    ui.pushButton_33->click();
    QCOMPARE(ui.label_47->text(), before);
    QVERIFY(buttons_idle(ui));
    QCOMPARE(frequency_flag(f), 0);
    QCOMPARE(send_flag(f), 0);

    // A switch-output setting may start with the port closed; its command goes out on open.
    ui.pushButton_3->click();
    // Unlike the frequency buttons above, this one enters its running state at once, and the
    // setting stays pending until the port opens.
    QCOMPARE(ui.pushButton_3->text(), QStringLiteral("停止"));
    QVERIFY(f.open());
    QVERIFY(f.sensor().wait_for_requests(RequestKind::SwitchThreshold, 1, LinkFixture::kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(ui.label_12->text(), QStringLiteral("门限值设置成功"), LinkFixture::kWaitMs);
}

LINK_TEST_MAIN(TestParametersE2e)
#include "tst_parameters_e2e.moc"
