// With a taller system font the upgrade tab's parameter row (下载地址, 数据长度) and its
// information row (查询, 软件版本) stay whole: their group boxes grow with the font's height
// instead of cutting their controls. Walked at the forms' font (9 pt) and at larger ones up to
// 13 pt; beyond that the upgrade tab's box (581 x 441 on a page without a layout) is full.
#include <QApplication>
#include <QGroupBox>
#include <QLayout>
#include <QMainWindow>
#include <QtTest>

#include "test_support.h"
#include "ui_debug_tool.h"

class TestTallerFont : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void upgrade_rows_keep_their_controls_data();
    void upgrade_rows_keep_their_controls();
};

void TestTallerFont::upgrade_rows_keep_their_controls_data()
{
    QTest::addColumn<int>("point_size");
    QTest::addColumn<QString>("group");
    for (int points : {9, 11, 13})
        for (const char *group : {"groupBox_9", "groupBox_8"})
            QTest::addRow("%s at %d pt", group, points) << points << QString::fromLatin1(group);
}

void TestTallerFont::upgrade_rows_keep_their_controls()
{
    QFETCH(int, point_size);
    QFETCH(QString, group);
    QApplication::setFont(QFont(QStringLiteral("Sans Serif"), point_size));
    QMainWindow window;
    Ui::monitorWindow ui;
    ui.setupUi(&window);
    ui.tabWidget->setCurrentWidget(ui.tab_5);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *box = window.findChild<QGroupBox *>(group);
    QVERIFY(box);
    box->layout()->activate();
    QApplication::processEvents();
    QStringList problems;
    for (QWidget *w : box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisibleTo(box))
            continue;
        if (!box->contentsRect().contains(w->geometry()))
            problems << QStringLiteral("%1 lies outside its box: %2,%3 %4x%5 in %6x%7")
                            .arg(w->objectName())
                            .arg(w->x())
                            .arg(w->y())
                            .arg(w->width())
                            .arg(w->height())
                            .arg(box->width())
                            .arg(box->height());
        // A line of the font, at the least (frames and margins are the style's).
        if (w->height() < w->fontMetrics().height())
            problems << QStringLiteral("%1 is %2 px tall, a line of its font %3")
                            .arg(w->objectName())
                            .arg(w->height())
                            .arg(w->fontMetrics().height());
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestTallerFont)
#include "tst_taller_font.moc"
