// The waveform tab end to end against the virtual sensor: requests alternate, the
// identity and evaluation fields fill, the plot shows the echo, paging moves the window,
// and the exports hold what is shown.
#include "link_fixture.h"
#include "protocols/checksum.h"
#include "wave/gui/wave_plot.h"

#include <QFile>
#include <qwt_plot_curve.h>

namespace {

// The view modes of the waveform requests the sensor received, in order.
QList<int> requested_modes(sim::VirtualSensor &sensor)
{
    QList<int> modes;
    for (const auto &request : sensor.requests())
        if (request.kind == sim::RequestKind::Packet && request.bytes.size() == 17 && uint8_t(request.bytes[6]) == 0x31)
            modes << ((uint8_t(request.bytes[11]) << 8) | uint8_t(request.bytes[12]));
    return modes;
}

}  // namespace

class TestWaveE2e : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void live_echo_fills_the_tab();
    void largest_packet_after_noise_is_received();
    void another_sensor_starts_with_its_information();
    void bad_replies_are_told();
};

void TestWaveE2e::live_echo_fills_the_tab()
{
    LinkFixture f;
    MainUi &ui = f.ui();
    f.select_tab(5);
    QVERIFY(f.open());

    // Information first, then waveforms: the identity fields and the plot fill.
    QTRY_VERIFY_WITH_TIMEOUT(ui.label_38->text().contains(QStringLiteral("KS-US40")), LinkFixture::kWaitMs);
    QVERIFY(ui.label_38->text().startsWith(QStringLiteral("型号： ")));
    QVERIFY(ui.label_40->text().contains(QStringLiteral("FW V2.3.1")));
    QCOMPARE(ui.lineEdit_35->text(), QStringLiteral("23.5℃"));
    QTRY_COMPARE_WITH_TIMEOUT(int(ui.fig->curve()->dataSize()), 320, LinkFixture::kWaitMs);
    // The sensor's values at 1000 mm, family 2 (quarter microseconds) and subtype 1: a
    // flight of 2 x 1000 mm / 0.343 mm/us = 5831 us, a blind zone of 90 samples of 10 us,
    // the whole record of 16000 us in the 320 points of the auto view.
    QTRY_COMPARE_WITH_TIMEOUT(ui.lineEdit_28->text(), QStringLiteral("5831.0us"), LinkFixture::kWaitMs);
    QCOMPARE(ui.lineEdit_29->text(), QStringLiteral("1000mm"));
    QCOMPARE(ui.lineEdit_30->text(), QStringLiteral("32"));
    QCOMPARE(ui.lineEdit_31->text(), QStringLiteral("860mv"));
    QCOMPARE(ui.lineEdit_32->text(), QStringLiteral("900.0us"));
    QCOMPARE(ui.lineEdit_33->text(), QStringLiteral("35mv"));
    QCOMPARE(ui.lineEdit_34->text(), QStringLiteral("1"));
    QCOMPARE(ui.label_41->text(), QStringLiteral("起始时间： 0.0us"));
    QCOMPARE(ui.label_42->text(), QStringLiteral("[DIV: 1000us 100mv]"));
    QCOMPARE(ui.horizontalSlider_2->value(), 99);
    const auto &requests = f.sensor().requests();
    QVERIFY(requests.size() >= 2);
    QCOMPARE(uint8_t(requests[0].bytes[6]), uint8_t(0x30));
    QCOMPARE(uint8_t(requests[1].bytes[6]), uint8_t(0x31));

    // Paging in the maximised view sends 1000 + page x 320 and the window moves.
    ui.radioButton_4->setChecked(true);
    // The whole record in view leaves no next page; the first maximised window does.
    QTRY_VERIFY_WITH_TIMEOUT(ui.horizontalSlider_2->value() < 99, 3 * LinkFixture::kWaitMs);
    // The first page's start, read before the click: the next page's reply may come at once.
    const QString start_before = ui.label_41->text();
    ui.toolButton_2->click();
    QTRY_VERIFY_WITH_TIMEOUT(requested_modes(f.sensor()).contains(1320), 3 * LinkFixture::kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(ui.label_41->text() != start_before, 3 * LinkFixture::kWaitMs);

    // The exports hold what is shown, also after the port closed.
    ui.pushButton->click();
    const QString csv = f.dir.path() + QStringLiteral("/echo.csv");
    QVERIFY(ui.fig->export_data(csv));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().trimmed().split('\n');
    // Key,value lines, a blank line, a header, then one row a sample.
    const int header = rows.indexOf("index,value,time_us");
    QVERIFY(header > 0);
    QCOMPARE(rows.size() - header - 1, int(ui.fig->curve()->dataSize()));
    QVERIFY(rows.contains("model,KS-US40"));
    QVERIFY(rows.contains("distance_mm,1000"));
    QVERIFY(ui.fig->save_image(f.dir.path() + QStringLiteral("/echo.png")));
}

// The length field allows 65535 bytes: such a waveform reply (65495 samples) after a few
// bytes of noise still fits the frame it arrives in.
void TestWaveE2e::largest_packet_after_noise_is_received()
{
    sim::Options options;
    options.silent = true;  // only the reply played below comes
    LinkFixture f(options);
    QVector<double> record;
    connect(&f.ctx->app_singal, &SingalBoxSignals::singal_wave_data, this,
            [&](const QVector<double> &r) { record = r; });
    f.select_tab(5);
    QVERIFY(f.open());
    QByteArray packet = testsupport::hex("AD DA FF FF FF 01 B1");
    packet += QByteArray(30, '\0');        // the fields, all 0
    for (int i = 0; i < 0xFFFF - 40; ++i)  // the samples
        packet += char(i % 150);
    packet += '\0';  // not read
    append_crc16(packet);
    QCOMPARE(packet.size(), 0xFFFF);
    f.sensor().play({{0, testsupport::hex("00 5A 13") + packet}});
    QTRY_VERIFY_WITH_TIMEOUT(!record.isEmpty(), LinkFixture::kWaitMs);
    QCOMPARE(record.size(), 17);
    QCOMPARE(int(record[16]), 0xFFFF - 40);
}

// The port opened to a sensor of another family: its first request asks for the
// information, so its first waveform is scaled for it, and the field it does not fill
// (neither blind zone nor side lobe, subtype 3) is cleared.
void TestWaveE2e::another_sensor_starts_with_its_information()
{
    LinkFixture f(sim::Options{}, 2);
    MainUi &ui = f.ui();
    f.sensor(1).update([](sim::Options &o) {
        o.distance = 2000;
        o.echo_device.family = 1;  // four microseconds a unit
        o.echo_device.subtype = 3;
    });
    f.select_tab(5);
    QVERIFY(f.open(0));
    QTRY_COMPARE_WITH_TIMEOUT(ui.lineEdit_32->text(), QStringLiteral("900.0us"), LinkFixture::kWaitMs);
    QTRY_VERIFY(!requested_modes(f.sensor(0)).isEmpty());  // waveforms are being asked for
    // The last reply before the port closes was an information reply: the next request
    // would be a waveform request, scaled for this sensor's family.
    f.sensor(0).set_silent(true);
    QTest::qWait(300);
    f.ctx->rx_data_app.with_state([](LinkState &s) { s.wave.cmd_type = 1; });
    ui.pushButton->click();  // close
    QVERIFY(f.open(1));
    // 2 x 2000 mm / 0.343 mm/us = 11662 us, sent as 2916 units of 4 us.
    QTRY_COMPARE_WITH_TIMEOUT(ui.lineEdit_28->text(), QStringLiteral("11664us"), LinkFixture::kWaitMs);
    QCOMPARE(ui.lineEdit_29->text(), QStringLiteral("2000mm"));
    QCOMPARE(ui.lineEdit_32->text(), QString());
    const auto &requests = f.sensor(1).requests();
    QVERIFY(!requests.empty());
    QCOMPARE(uint8_t(requests[0].bytes[6]), uint8_t(0x30));
}

// Replies that stop being valid leave the plot as it was and say so over it.
void TestWaveE2e::bad_replies_are_told()
{
    LinkFixture f;
    MainUi &ui = f.ui();
    f.select_tab(5);
    QVERIFY(f.open());
    ui.radioButton_6->click();  // English
    QTRY_COMPARE_WITH_TIMEOUT(int(ui.fig->curve()->dataSize()), 320, LinkFixture::kWaitMs);
    QCOMPARE(ui.fig->notice(), QString());
    f.sensor().update([](sim::Options &o) { o.corrupt_checksum = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ui.fig->notice().startsWith(QStringLiteral("No valid reply for ")), LinkFixture::kWaitMs);
    QVERIFY(ui.fig->notice().contains(QStringLiteral(" s (the waveform shown is ")));
    QCOMPARE(int(ui.fig->curve()->dataSize()), 320);  // the plot stays
    f.sensor().update([](sim::Options &o) { o.corrupt_checksum = false; });
    QTRY_COMPARE_WITH_TIMEOUT(ui.fig->notice(), QString(), LinkFixture::kWaitMs);
}

LINK_TEST_MAIN(TestWaveE2e)
#include "tst_wave_e2e.moc"
