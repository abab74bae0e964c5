// The waveform tab end to end against the virtual sensor: requests alternate, the
// identity and evaluation fields fill, the plot shows the echo, paging moves the window,
// and the exports hold what is shown.
#include "link_fixture.h"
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
    QVERIFY(ui.lineEdit_28->text().endsWith(QStringLiteral("us")));
    QVERIFY(ui.lineEdit_29->text().endsWith(QStringLiteral("mm")));
    QVERIFY(ui.label_42->text().startsWith(QStringLiteral("[DIV: ")));
    const auto &requests = f.sensor().requests();
    QVERIFY(requests.size() >= 2);
    QCOMPARE(uint8_t(requests[0].bytes[6]), uint8_t(0x30));
    QCOMPARE(uint8_t(requests[1].bytes[6]), uint8_t(0x31));

    // Paging in the maximised view sends 1000 + page x 320 and the window moves.
    ui.radioButton_4->setChecked(true);
    // The whole record in view leaves no next page; the first maximised window does.
    QTRY_VERIFY_WITH_TIMEOUT(ui.horizontalSlider_2->value() < 99, 3 * LinkFixture::kWaitMs);
    ui.toolButton_2->click();
    QTRY_VERIFY_WITH_TIMEOUT(requested_modes(f.sensor()).contains(1320), 3 * LinkFixture::kWaitMs);
    const QString start_before = ui.label_41->text();
    QTRY_VERIFY_WITH_TIMEOUT(ui.label_41->text() != start_before, 3 * LinkFixture::kWaitMs);

    // The exports hold what is shown, also after the port closed.
    ui.pushButton->click();
    const QString csv = f.dir.path() + QStringLiteral("/echo.csv");
    QVERIFY(ui.fig->export_data(csv));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().trimmed().split('\n');
    QCOMPARE(rows.size() - 1, int(ui.fig->curve()->dataSize()));  // a header, then one row a sample
    QVERIFY(ui.fig->save_image(f.dir.path() + QStringLiteral("/echo.png")));
}

LINK_TEST_MAIN(TestWaveE2e)
#include "tst_wave_e2e.moc"
