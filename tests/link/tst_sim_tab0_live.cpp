// The program on tab 0 in its first mode ("自动串口") against the virtual sensor as the
// sensor-sim program starts it: the reading on the first display moves by itself.
#include "link_fixture.h"
#include "sim/sim_cli.h"

#include <QSet>

class TestSimTab0Live : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void first_display_follows_the_moving_target();
};

void TestSimTab0Live::first_display_follows_the_moving_target()
{
    sim::Options options = sim::command_line_defaults();
    LinkFixture f(options);
    f.select_tab(0);
    QVERIFY(f.open());

    // Readings arrive without a single byte sent, and they change.
    QSet<int> shown;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            shown.insert(f.ui().lcdNumber->intValue());
            return shown.size() >= 4;
        }(),
        LinkFixture::kWaitMs);
    shown.remove(0);  // the display's value before the first reading
    for (int reading : shown)
        QVERIFY2(reading >= options.motion_low && reading <= options.motion_high, qPrintable(QString::number(reading)));
    QCOMPARE(f.sensor().received_count(), qint64(0));
    QCOMPARE(f.ui().label_14->text(), QStringLiteral("TX: 0"));
}

LINK_TEST_MAIN(TestSimTab0Live)
#include "tst_sim_tab0_live.moc"
