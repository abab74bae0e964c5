// The timing rules of the link worker's pass, from tables: when a command cycle is due,
// when a frame closes, where the frame cap cuts, and how long a quiet pass may sleep.
#include "link/com_rev_data.h"
#include "link/frame_timing.h"
#include "link/sys_tick.h"
#include "link/tab_table.h"
#include "link/worker_snapshot.h"

#include <QtTest>

using namespace frame_timing;

class TestFrameTiming : public QObject {
    Q_OBJECT
private slots:
    void cycle_due_data();
    void cycle_due();
    void frame_closes_by_tab_gap_data();
    void frame_closes_by_tab_gap();
    void cap_data();
    void cap();
    void next_wait_data();
    void next_wait();
};

void TestFrameTiming::cycle_due_data()
{
    QTest::addColumn<double>("now");
    QTest::addColumn<double>("last_write");
    QTest::addColumn<double>("cycle");
    QTest::addColumn<bool>("due");
    // Just opened (or a valid reply asked for the next command at once): due in the first
    // pass, even a second after the clock started and with a long cycle.
    QTest::newRow("first after open, long cycle") << 1.0 << 0.0 << 65.535 << true;
    QTest::newRow("first after open, clock just started") << 0.001 << 0.0 << 0.5 << true;
    QTest::newRow("before the cycle") << 10.499 << 10.0 << 0.5 << false;
    QTest::newRow("exactly at the cycle") << 10.5 << 10.0 << 0.5 << true;
    QTest::newRow("after the cycle") << 11.0 << 10.0 << 0.5 << true;
}

void TestFrameTiming::cycle_due()
{
    QFETCH(double, now);
    QFETCH(double, last_write);
    QFETCH(double, cycle);
    QFETCH(bool, due);
    QCOMPARE(frame_timing::cycle_due(now, last_write, cycle), due);
}

void TestFrameTiming::frame_closes_by_tab_gap_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<double>("silence");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("closes");
    for (int tab : {0, 1, 2, 3, 6}) {
        const QByteArray name = QByteArray::number(tab);
        QTest::newRow(name + ": 9 ms quiet") << tab << 0.009 << 4 << false;
        QTest::newRow(name + ": 10 ms quiet") << tab << 0.010 << 4 << true;
    }
    QTest::newRow("empty frame never closes") << 0 << 5.0 << 0 << false;
}

void TestFrameTiming::frame_closes_by_tab_gap()
{
    QFETCH(int, tab);
    QFETCH(double, silence);
    QFETCH(int, bytes);
    QFETCH(bool, closes);
    WorkerSnapshot snapshot;
    SysTick tick;
    const ComRevData rev(snapshot, tick);
    const double gap = rev.silence_gap(tab);
    const double last_rx = 100.0;
    QCOMPARE(frame_closes(last_rx + silence, last_rx, bytes, gap), closes);
}

void TestFrameTiming::cap_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("incoming");
    QTest::addColumn<int>("taken");
    QTest::newRow("room for all") << 10 << 20 << 20;
    QTest::newRow("fills exactly") << 65526 << 10 << 10;
    QTest::newRow("cut at the cap") << 65530 << 100 << 6;
    QTest::newRow("full frame takes nothing") << 65536 << 4 << 0;
    QTest::newRow("nothing incoming") << 0 << 0 << 0;
}

void TestFrameTiming::cap()
{
    QFETCH(int, frame);
    QFETCH(int, incoming);
    QFETCH(int, taken);
    QCOMPARE(bytes_before_cap(frame, incoming, 64 * 1024), taken);
}

void TestFrameTiming::next_wait_data()
{
    QTest::addColumn<int>("frame_bytes");
    QTest::addColumn<bool>("sending");
    QTest::addColumn<double>("last_write");
    QTest::addColumn<double>("expected");
    // now = 10.0, last bytes at 9.995, gap 0.01, cycle 0.5; longest wait 0.05.
    QTest::newRow("idle: the longest wait") << 0 << false << 0.0 << 0.05;
    QTest::newRow("frame closes in 5 ms") << 3 << false << 0.0 << 0.005;
    QTest::newRow("cycle due in 20 ms") << 0 << true << 9.52 << 0.02;
    QTest::newRow("nearer of frame and cycle") << 3 << true << 9.502 << 0.002;
    QTest::newRow("cycle overdue") << 0 << true << 9.0 << 0.0;
    QTest::newRow("first cycle after open") << 0 << true << 0.0 << 0.0;
    QTest::newRow("far cycle, capped") << 0 << true << 9.9 << 0.05;
}

void TestFrameTiming::next_wait()
{
    QFETCH(int, frame_bytes);
    QFETCH(bool, sending);
    QFETCH(double, last_write);
    QFETCH(double, expected);
    PassState pass;
    pass.now = 10.0;
    pass.frame_bytes = frame_bytes;
    pass.last_rx = 9.995;
    pass.gap = 0.01;
    pass.sending = sending;
    pass.last_write = last_write;
    pass.cycle = 0.5;
    QVERIFY(qAbs(frame_timing::next_wait(pass, 0.05) - expected) < 1e-9);
}

QTEST_GUILESS_MAIN(TestFrameTiming)
#include "tst_frame_timing.moc"
