// A segment display that takes a new reading repaints only the digit cells that changed,
// and what the window then shows is what a full repaint of the new reading shows.
#include "test_support.h"
#include "ui/gui/lcd_digits.h"

#include <QApplication>
#include <QBackingStore>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QPaintEvent>
#include <QScreen>
#include <QWindow>
#include <QtTest>

namespace {

// Collects the regions the display is asked to paint.
class PaintRegions : public QObject {
public:
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return false;
    }
};

}  // namespace

class TestLcdDigits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void changed_cells_data();
    void changed_cells();
};

void TestLcdDigits::changed_cells_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("frame_repainted");  // the whole display, frame included
    QTest::addColumn<bool>("repainted");
    QTest::newRow("last digit") << 1234 << 1235 << false << true;
    QTest::newRow("last three digits") << 3804 << 3917 << false << true;
    QTest::newRow("every digit") << 1234 << 56789 << false << true;
    QTest::newRow("one digit more") << 999 << 1000 << false << true;
    QTest::newRow("four digits fewer") << 10000 << 9 << false << true;
    QTest::newRow("to zero") << 42 << 0 << false << true;
    QTest::newRow("negative") << 5 << -5 << false << true;
    QTest::newRow("the same reading") << 4711 << 4711 << false << false;
    // Too many digits: the display keeps what it shows (and signals its overflow).
    QTest::newRow("too many digits") << 12 << 1234567 << false << false;
}

void TestLcdDigits::changed_cells()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, frame_repainted);
    QFETCH(bool, repainted);
    // The size of tab 0's displays, in a window as the form places them.
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *display = new QLCDNumber(&window);
    display->setFixedSize(431, 151);
    layout->addWidget(display);
    display->display(from);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    PaintRegions regions;
    display->installEventFilter(&regions);
    show_on_display(display, to);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    display->removeEventFilter(&regions);
    QCOMPARE(display->intValue(), to);
    QCOMPARE(regions.paints > 0, repainted);
    QCOMPARE((QRegion(display->rect()) - regions.painted).isEmpty(), frame_repainted);

    // The window's picture after the partial repaint against a full repaint of the reading.
    QScreen *screen = window.windowHandle()->screen();
    const QPoint at = display->mapTo(&window, QPoint(0, 0));
    const QImage partial =
        screen->grabWindow(window.winId(), at.x(), at.y(), display->width(), display->height()).toImage();
    display->repaint();
    const QImage full =
        screen->grabWindow(window.winId(), at.x(), at.y(), display->width(), display->height()).toImage();
    QVERIFY(!full.isNull());
    QCOMPARE(partial.size(), full.size());
    QVERIFY2(partial == full, qPrintable(QStringLiteral("%1 -> %2 left stale pixels").arg(from).arg(to)));
}

QTEST_MAIN(TestLcdDigits)
#include "tst_lcd_digits.moc"
