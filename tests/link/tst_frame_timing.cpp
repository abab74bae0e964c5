// The timing rules of the link worker's pass, from tables: when a command cycle is due,
// when a frame closes, how long a reply that has begun may pause, when the line is quiet
// enough for a request, where the frame cap cuts, and how long a quiet pass may sleep.
#include "link/com_rev_data.h"
#include "link/frame_timing.h"
#include "link/sys_tick.h"
#include "link/tab_table.h"
#include "link/worker_snapshot.h"
#include "protocols/cycle_limits.h"

#include <QtTest>

using namespace frame_timing;

class TestFrameTiming : public QObject {
    Q_OBJECT
private slots:
    void cycle_due_data();
    void cycle_due();
    void frame_closes_by_tab_gap_data();
    void frame_closes_by_tab_gap();
    void closing_silence_data();
    void closing_silence();
    void request_waits_for_a_quiet_line_data();
    void request_waits_for_a_quiet_line();
    void cap_data();
    void cap();
    void next_wait_data();
    void next_wait();
    void next_wait_for_waiting_sends_data();
    void next_wait_for_waiting_sends();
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
    // A refused field: nothing goes out, not even the first command after opening.
    QTest::newRow("refused field, first after open") << 1.0 << 0.0 << kNoCycle << false;
    QTest::newRow("refused field, long after the last write") << 1000.0 << 10.0 << kNoCycle << false;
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
    QTest::addColumn<double>("gap");  // the tab's silence gap
    for (int tab : {0, 1, 2, 3, 6})
        QTest::newRow(qPrintable(QStringLiteral("tab %1").arg(tab))) << tab << 0.01;
    QTest::newRow("tab 4, handshake") << 4 << 0.01;
    QTest::newRow("tab 5") << 5 << 0.15;
}

// Each tab's gap, and a frame closes a millisecond after it but not a millisecond before,
// at the clock's start and an hour into the run (where times are no round binary
// fractions); an empty frame never closes.
void TestFrameTiming::frame_closes_by_tab_gap()
{
    QFETCH(int, tab);
    QFETCH(double, gap);
    WorkerSnapshot snapshot;
    SysTick tick;
    const ComRevData rev(snapshot, tick);
    QCOMPARE(rev.silence_gap(tab), gap);
    for (const double last_rx : {0.0, 3600.123}) {
        const QByteArray at = QByteArray::number(last_rx);
        QVERIFY2(!frame_closes(last_rx + gap - 0.001, last_rx, 4, gap), at.constData());
        QVERIFY2(frame_closes(last_rx + gap + 0.001, last_rx, 4, gap), at.constData());
        QVERIFY2(!frame_closes(last_rx + 5.0, last_rx, 0, gap), at.constData());
    }
    QVERIFY(frame_closes(gap, 0.0, 4, gap));  // on the boundary itself
}

void TestFrameTiming::closing_silence_data()
{
    QTest::addColumn<double>("gap");
    QTest::addColumn<bool>("holding");
    QTest::addColumn<double>("silence");
    QTest::newRow("no reply begun: the tab's gap") << 0.01 << false << 0.01;
    QTest::newRow("a reply begun: past a 16 ms batch gap") << 0.01 << true << kContinuationLimit;
    QTest::newRow("a reply begun on tab 5") << 0.15 << true << kContinuationLimit;
    QTest::newRow("a gap longer than the limit stays") << 0.5 << true << 0.5;
}

void TestFrameTiming::closing_silence()
{
    QFETCH(double, gap);
    QFETCH(bool, holding);
    QFETCH(double, silence);
    QCOMPARE(frame_timing::closing_silence(gap, holding), silence);
    // The limit covers a 16 ms batch gap and a 64-byte USB packet filling at 2400 bit/s.
    QVERIFY(kContinuationLimit >= 0.016 && kContinuationLimit >= 64 * 10 / 2400.0);
}

void TestFrameTiming::request_waits_for_a_quiet_line_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<double>("since_rx");
    QTest::addColumn<bool>("quiet");
    // 3.5 characters of 10 bits: 3.65 ms at 9600 bit/s, 0.30 ms at 115200, 14.6 ms at 2400.
    QTest::newRow("9600: 3 ms after a byte") << 9600 << 0.003 << false;
    QTest::newRow("9600: 3.7 ms after a byte") << 9600 << 0.0037 << true;
    QTest::newRow("115200: 0.2 ms after a byte") << 115200 << 0.0002 << false;
    QTest::newRow("115200: 0.31 ms after a byte") << 115200 << 0.00031 << true;
    QTest::newRow("2400: 14 ms after a byte") << 2400 << 0.014 << false;
    QTest::newRow("2400: 15 ms after a byte") << 2400 << 0.015 << true;
    QTest::newRow("nothing received since the clock started") << 9600 << 5.0 << true;
}

void TestFrameTiming::request_waits_for_a_quiet_line()
{
    QFETCH(int, baud);
    QFETCH(double, since_rx);
    QFETCH(bool, quiet);
    const double last_rx = 10.0;
    QCOMPARE(line_quiet(last_rx + since_rx, last_rx, request_quiet(baud)), quiet);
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
    QTest::addColumn<double>("cycle");
    QTest::addColumn<double>("quiet");
    QTest::addColumn<double>("expected");
    // now = 10.0, last bytes at 9.995, gap 0.01; longest wait 0.05.
    QTest::newRow("idle: the longest wait") << 0 << false << 0.0 << 0.5 << 0.0 << 0.05;
    QTest::newRow("frame closes in 5 ms") << 3 << false << 0.0 << 0.5 << 0.0 << 0.005;
    QTest::newRow("cycle due in 20 ms") << 0 << true << 9.52 << 0.5 << 0.0 << 0.02;
    QTest::newRow("nearer of frame and cycle") << 3 << true << 9.502 << 0.5 << 0.0 << 0.002;
    QTest::newRow("cycle overdue") << 0 << true << 9.0 << 0.5 << 0.0 << 0.0;
    QTest::newRow("first cycle after open") << 0 << true << 0.0 << 0.5 << 0.0 << 0.0;
    QTest::newRow("far cycle, capped") << 0 << true << 9.9 << 0.5 << 0.0 << 0.05;
    // The cycle is due, but the line was busy 5 ms ago: the request waits for 8 ms of quiet.
    QTest::newRow("due, the line not yet quiet") << 0 << true << 9.0 << 0.5 << 0.008 << 0.003;
    QTest::newRow("first cycle, the line not yet quiet") << 0 << true << 0.0 << 0.5 << 0.008 << 0.003;
    QTest::newRow("quiet long enough: the cycle decides") << 0 << true << 9.52 << 0.5 << 0.003 << 0.02;
    // A refused field sends nothing, so no cycle ever comes due: the thread sleeps, even
    // right after the port opened.
    QTest::newRow("refused field, just opened") << 0 << true << 0.0 << kNoCycle << 0.0 << 0.05;
    QTest::newRow("refused field, long after the last write") << 0 << true << 1.0 << kNoCycle << 0.0 << 0.05;
    QTest::newRow("refused field, a frame still closes") << 3 << true << 0.0 << kNoCycle << 0.0 << 0.005;
}

void TestFrameTiming::next_wait_for_waiting_sends_data()
{
    QTest::addColumn<double>("last_rx");
    QTest::addColumn<double>("expected");
    // now = 10.0, a quiet line of 8 ms, nothing else due within the longest wait of 0.05.
    QTest::newRow("bytes 5 ms ago: 3 ms more") << 9.995 << 0.003;
    QTest::newRow("bytes long ago: at once") << 9.0 << 0.0;
}

// A send from another thread waits for the quiet line alone, whatever the command cycle.
void TestFrameTiming::next_wait_for_waiting_sends()
{
    QFETCH(double, last_rx);
    QFETCH(double, expected);
    PassState pass;
    pass.now = 10.0;
    pass.last_rx = last_rx;
    pass.quiet = 0.008;
    pass.writes_waiting = true;
    QVERIFY(qAbs(frame_timing::next_wait(pass, 0.05) - expected) < 1e-9);
    pass.sending = true;  // a cycle far off changes nothing
    pass.last_write = 9.99;
    pass.cycle = 0.5;
    QVERIFY(qAbs(frame_timing::next_wait(pass, 0.05) - expected) < 1e-9);
}

void TestFrameTiming::next_wait()
{
    QFETCH(int, frame_bytes);
    QFETCH(bool, sending);
    QFETCH(double, last_write);
    QFETCH(double, cycle);
    QFETCH(double, quiet);
    QFETCH(double, expected);
    PassState pass;
    pass.now = 10.0;
    pass.frame_bytes = frame_bytes;
    pass.last_rx = 9.995;
    pass.gap = 0.01;
    pass.sending = sending;
    pass.last_write = last_write;
    pass.cycle = cycle;
    pass.quiet = quiet;
    QVERIFY(qAbs(frame_timing::next_wait(pass, 0.05) - expected) < 1e-9);
}

QTEST_GUILESS_MAIN(TestFrameTiming)
#include "tst_frame_timing.moc"
