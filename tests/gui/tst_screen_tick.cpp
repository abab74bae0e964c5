// A stream on tab 0 (log, displays, counters and the trend all changing) is painted once per
// screen tick: every widget's change of a tick lands in one pass over the window, and no
// widget asks for a second pass of its own; and while it flows, the link does not wake the
// window's thread, the ticks take what came. Tab pages paint their own background, looking
// as before, so that a change inside a page is not painted from the window down.
#include "app/app_context.h"
#include "protocols/gui/reading_trend.h"
#include "test_support.h"
#include "ui/gui/opaque_pages.h"
#include "ui/gui/screen_tick.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

namespace {

// Counts the passes over the window: each is started by one update request.
class PassCounter : public QObject {
public:
    int passes = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++passes;
        return false;
    }
};

// Counts the queued calls the GUI thread is woken for, addressed to `receivers`.
class WakeCounter : public QObject {
public:
    explicit WakeCounter(std::initializer_list<QObject *> receivers) : receivers_(receivers) {}
    std::atomic<int> wakes{0};
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall && receivers_.contains(receiver))
            ++wakes;
        return false;
    }

private:
    QList<QObject *> receivers_;
};

}  // namespace

class TestScreenTick : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void a_stream_is_painted_once_per_tick_data();
    void a_stream_is_painted_once_per_tick();
    void opaque_pages_look_as_before();
};

void TestScreenTick::a_stream_is_painted_once_per_tick_data()
{
    QTest::addColumn<bool>("trend_shown");
    QTest::newRow("trend hidden") << false;
    QTest::newRow("trend shown") << true;
}

void TestScreenTick::a_stream_is_painted_once_per_tick()
{
    QFETCH(bool, trend_shown);
    testsupport::ScratchDir dir;
    AppContext ctx(*qApp);
    ctx.start();
    MainUi &ui = ctx.ui_app;
    ui.tabWidget->setCurrentIndex(0);
    ui.trend->setVisible(trend_shown);
    ui.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ui));
    // No blinking text cursor: its own repaints are no part of the stream.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    QTest::qWait(3 * ScreenTick::kTickMs);  // the first pictures of the window are not counted

    PassCounter counter;
    ui.installEventFilter(&counter);
    WakeCounter woken{&ctx.app_singal, ui.trend};
    qApp->installEventFilter(&woken);
    QSignalSpy ticks(ui.screen_tick, &ScreenTick::tick);
    // As the link posts a 100 Hz stream: a frame, its reading, the counters and the trend.
    std::atomic<int> sent{0};
    std::thread link([&] {
        for (int i = 1; i <= 150; ++i) {
            const QByteArray frame = QByteArray::fromHex("ff") + char(i >> 8) + char(i) + char(i);
            emit ctx.app_singal.singal_comrx(i * 0.01, frame.size(), frame, QStringLiteral("RX"));
            emit ctx.app_singal.singal_lcdnum(1000 + i, 0, 0, 0);
            emit ctx.app_singal.singal_com_tr_cnt(i, 0);
            emit ctx.app_singal.singal_trend_frame(i * 0.01, 1000 + i, 0, 0, 0, true);
            sent = i;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    while (sent.load() < 150)
        QTest::qWait(5);
    link.join();
    QTRY_COMPARE(ui.lcdNumber->intValue(), 1150);
    QTRY_COMPARE(ui.label_15->text(), QStringLiteral("RX: 150"));
    QTest::qWait(3 * ScreenTick::kTickMs);  // the last tick, and the one that finds nothing
    ui.removeEventFilter(&counter);
    qApp->removeEventFilter(&woken);

    QVERIFY2(ticks.count() >= 5, qPrintable(QString::number(ticks.count())));
    // One pass per tick at most (a tick that changed nothing paints nothing).
    QVERIFY2(counter.passes <= ticks.count(),
             qPrintable(QStringLiteral("%1 passes in %2 ticks").arg(counter.passes).arg(ticks.count())));
    if (trend_shown)
        QCOMPARE(ui.trend->ring().size(), 150);
    // While the stream flows the ticks take what came without the link waking the GUI
    // thread: a wake-up per inbox when the stream starts (and after a tick that found
    // nothing), not one per tick.
    QVERIFY2(woken.wakes < ticks.count(),
             qPrintable(QStringLiteral("%1 wake-ups in %2 ticks").arg(woken.wakes).arg(ticks.count())));
}

void TestScreenTick::opaque_pages_look_as_before()
{
    QTabWidget tabs;
    auto *page = new QWidget;
    auto *label = new QLabel(QStringLiteral("RX: 12"), page);
    label->move(10, 10);
    tabs.addTab(page, QStringLiteral("0"));
    tabs.addTab(new QWidget, QStringLiteral("1"));
    tabs.resize(300, 200);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    const QImage before = tabs.grab().toImage();
    set_opaque_pages(&tabs);
    QVERIFY(page->testAttribute(Qt::WA_OpaquePaintEvent));
    QCOMPARE(tabs.grab().toImage(), before);
    // A page is painted by itself, its window no more.
    PassCounter window_paints;
    tabs.installEventFilter(&window_paints);
    int window_painted = 0;
    struct PaintSpy : QObject {
        int *count;
        bool eventFilter(QObject *, QEvent *event) override
        {
            *count += event->type() == QEvent::Paint;
            return false;
        }
    } spy;
    spy.count = &window_painted;
    tabs.installEventFilter(&spy);
    label->setText(QStringLiteral("RX: 13"));
    QTRY_VERIFY(window_paints.passes > 0);
    QTest::qWait(50);
    QCOMPARE(window_painted, 0);
}

QTEST_MAIN(TestScreenTick)
#include "tst_screen_tick.moc"
