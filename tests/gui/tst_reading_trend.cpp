// Tab 0's trend: frames from another thread reach the ring and the statistics line, pause
// and clear, the time range shown, the four-channel view, and the files of its menu.
#include "protocols/gui/reading_trend.h"
#include "small_disk.h"
#include "test_support.h"
#include "ui/gui/plot_export.h"
#include "ui/gui/screen_tick.h"
#include "ui/own_texts.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <memory>
#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <thread>

namespace {

// `count` frames 10 ms apart from `start` s, reading 1000 + i; every `failed_every`-th fails.
void post_frames(ReadingTrend &trend, double start, int count, int failed_every = 0)
{
    // Frame i is stamped start + i * 0.01, so 200 frames from 100.0 end at 101.99. With
    // failed_every 10 the frames i = 9, 19, 29 and so on fail, 20 of the 200.
    for (int i = 0; i < count; ++i) {
        // Zero means no failures and is tested first, which also keeps it out of the modulo.
        const bool valid = failed_every == 0 || (i + 1) % failed_every != 0;
        trend.post_frame(start + i * 0.01, {uint16_t(1000 + i), 0, 0, 0}, valid);
    }
}

}  // namespace

// Each test function and data row gets its own visible trend from init(), destroyed again by
// cleanup(). Tests feed it through post_frame() and mostly poll with the QTRY macros, which run
// the event loop until the trend has taken the frames in.
class TestReadingTrend : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void init();
    void cleanup() { trend_.reset(); }
    void frames_from_another_thread_reach_the_statistics_data();
    void frames_from_another_thread_reach_the_statistics();
    void pause_keeps_what_is_shown_and_resume_goes_on_data();
    void pause_keeps_what_is_shown_and_resume_goes_on();
    void clear_empties_the_trend();
    void a_redraw_shows_what_a_new_trend_would_data();
    void a_redraw_shows_what_a_new_trend_would();
    void the_range_chosen_is_the_time_shown_data();
    void the_range_chosen_is_the_time_shown();
    void four_channels_show_the_statistics_alone();
    void exports_the_readings_shown_as_csv();
    void saves_the_plot_and_says_when_it_cannot_data();
    void saves_the_plot_and_says_when_it_cannot();
    void a_full_disk_keeps_the_old_files();

private:
    std::unique_ptr<ReadingTrend> trend_;
};

void TestReadingTrend::init()
{
    trend_ = std::make_unique<ReadingTrend>();
    trend_->resize(480, 450);
    trend_->show();
    // If the window is not exposed in time, the failed check in init() makes Qt Test skip the test
    // function.
    QVERIFY(QTest::qWaitForWindowExposed(trend_.get()));
}

void TestReadingTrend::frames_from_another_thread_reach_the_statistics_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese") << 0;
    QTest::newRow("English") << 1;
}

void TestReadingTrend::frames_from_another_thread_reach_the_statistics()
{
    QFETCH(int, language);
    trend_->set_language(language);
    // The lambda uses this object's trend, so the thread is joined before anything else; by then
    // all 200 frames are posted, though not yet necessarily in the ring.
    std::thread link([this] { post_frames(*trend_, 100.0, 200, 10); });
    link.join();
    // The trend wakes itself: no call from the test makes it take the frames.
    QTRY_COMPARE(trend_->ring().size(), 200);
    const ReadingStats stats = trend_->shown_stats();
    // Every tenth of the 200 frames fails: 20 are counted as failed and the other 180 as readings.
    QCOMPARE(stats.count, 180);
    QCOMPARE(stats.failed, 20);
    // The label is polled separately because its text may follow the ring's change a little later.
    QTRY_COMPARE(trend_->stats_label()->text(), reading_stats_line(stats, language));
    QVERIFY(trend_->redraws() >= 1);
}

void TestReadingTrend::pause_keeps_what_is_shown_and_resume_goes_on_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese") << 0;
    QTest::newRow("English") << 1;
}

void TestReadingTrend::pause_keeps_what_is_shown_and_resume_goes_on()
{
    QFETCH(int, language);
    trend_->set_language(language);
    QCOMPARE(trend_->pause_button()->text(), own_text(u8"暂停曲线", language));
    // No wait stands between posting and the click, so handling the click has to bring the 50
    // frames into the ring; the size is then compared at once, without polling.
    post_frames(*trend_, 0, 50);
    QTest::mouseClick(trend_->pause_button(), Qt::LeftButton);
    QVERIFY(trend_->paused());
    QCOMPARE(trend_->pause_button()->text(), own_text(u8"继续曲线", language));
    QCOMPARE(trend_->ring().size(), 50);  // what came before the click stays
    const QString shown = trend_->stats_label()->text();
    post_frames(*trend_, 0.5, 30);
    // Three ticks give the trend time to wake itself, and refresh() then asks for a redraw
    // directly; neither may let the 30 new frames in.
    QTest::qWait(3 * ScreenTick::kTickMs);
    trend_->refresh();
    QCOMPARE(trend_->ring().size(), 50);
    QCOMPARE(trend_->stats_label()->text(), shown);
    // A language switch keeps the button's role.
    trend_->set_language(1 - language);
    QCOMPARE(trend_->pause_button()->text(), own_text(u8"继续曲线", 1 - language));
    QTest::mouseClick(trend_->pause_button(), Qt::LeftButton);
    QVERIFY(!trend_->paused());
    QCOMPARE(trend_->pause_button()->text(), own_text(u8"暂停曲线", 1 - language));
    post_frames(*trend_, 2.0, 10);
    // 50 frames from before the pause plus these 10 make 60. Frames posted during the pause are
    // lost to the ring, or it would hold 90.
    QTRY_COMPARE(trend_->ring().size(), 60);
}

void TestReadingTrend::clear_empties_the_trend()
{
    post_frames(*trend_, 0, 40, 4);
    // Waits for a line to be shown, so that the click has something to empty.
    QTRY_VERIFY(!trend_->stats_label()->text().isEmpty());
    QTest::mouseClick(trend_->clear_button(), Qt::LeftButton);
    QCOMPARE(trend_->ring().size(), 0);
    QCOMPARE(trend_->stats_label()->text(), QString());
    post_frames(*trend_, 1, 5);
    // Of the first 40 frames 30 were valid; a clear that kept them would give 35 here.
    QTRY_COMPARE(trend_->shown_stats().count, 5);
}

void TestReadingTrend::a_redraw_shows_what_a_new_trend_would_data()
{
    QTest::addColumn<int>("late_reading");
    // A stream's redraws draw the canvas alone while the axes stay; one that moves an axis
    // lays the scales out again.
    QTest::newRow("axes kept") << 1100;
    QTest::newRow("the distance axis grows") << 5000;
}

void TestReadingTrend::a_redraw_shows_what_a_new_trend_would()
{
    QFETCH(int, late_reading);
    // Readings between 1000 and 1100; from the 200th on, every 50th is `late_reading`;
    // every 37th frame fails its check.
    auto post = [late_reading](ReadingTrend &trend, int from, int to) {
        // Frames 200, 250, 300 and 350 carry late_reading, and the others alternate between 1000
        // and 1100. None of those four is a multiple of 37, so all of them are valid; frame 0 does
        // fail.
        for (int i = from; i < to; ++i) {
            const int reading = i >= 200 && i % 50 == 0 ? late_reading : 1000 + (i % 2) * 100;
            trend.post_frame(i * 0.01, {uint16_t(reading), 0, 0, 0}, i % 37 != 0);
        }
    };
    post(*trend_, 0, 200);
    // Drawn here with half the frames, so that the next refresh() changes an existing picture
    // instead of making a first one.
    trend_->refresh();
    post(*trend_, 200, 400);
    trend_->refresh();

    // The scale shown covers every reading.
    QVERIFY(trend_->plot()->axisScaleDiv(QwtPlot::yLeft).upperBound() >= std::max(1100, late_reading));

    // A trend drawn once, in full, with all the frames.
    ReadingTrend fresh;
    // The images are compared pixel by pixel, so both trends need the same size.
    fresh.resize(trend_->size());
    // Posted before show(), so that the single redraw awaited below already has all 400 frames.
    post(fresh, 0, 400);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QTRY_COMPARE(fresh.redraws(), 1);
    QCOMPARE(trend_->plot()->grab().toImage(), fresh.plot()->grab().toImage());
}

void TestReadingTrend::the_range_chosen_is_the_time_shown_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("count");
    // One frame a second for 15 minutes: the range holds its seconds plus the frame at its start.
    QTest::newRow("10 s") << 0 << 10 << 11;
    QTest::newRow("30 s") << 1 << 30 << 31;
    QTest::newRow("2 min") << 2 << 120 << 121;
    QTest::newRow("10 min") << 3 << 600 << 601;
}

void TestReadingTrend::the_range_chosen_is_the_time_shown()
{
    QFETCH(int, index);
    QFETCH(int, seconds);
    QFETCH(int, count);
    for (int i = 0; i < 900; ++i)
        trend_->post_frame(i, {uint16_t(i), 0, 0, 0}, true);
    QTRY_COMPARE(trend_->ring().size(), 900);
    trend_->range_box()->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so the
    // test emits it itself.
    emit trend_->range_box()->activated(index);
    QCOMPARE(trend_->range_s(), double(seconds));
    QCOMPARE(trend_->shown_stats().count, count);
    // The axis counts seconds back from the newest frame, which sits at 0.
    QCOMPARE(trend_->plot()->axisInterval(QwtPlot::xBottom).minValue(), -double(seconds));
    QCOMPARE(trend_->plot()->axisInterval(QwtPlot::xBottom).maxValue(), 0.0);
}

void TestReadingTrend::four_channels_show_the_statistics_alone()
{
    for (int i = 0; i < 20; ++i)
        trend_->post_frame(i * 0.1, {uint16_t(100 + i), 200, 300, 400}, true);
    // init() made the trend 480 px wide, so it is widened before the four-channel line has to fit.
    trend_->resize(1200, 450);
    trend_->set_channels(4);
    QVERIFY(!trend_->plot()->isVisible());
    QVERIFY(!trend_->pause_button()->isVisible());
    QVERIFY(!trend_->range_box()->isVisible());
    QTRY_VERIFY(trend_->stats_label()->isVisible());  // 1200 px hold the widest line
    // Language 0 is expected because this test never calls set_language().
    QTRY_COMPARE(trend_->stats_label()->text(), reading_stats_line(trend_->shown_stats(), 0));
    QCOMPARE(trend_->shown_stats().channels, 4);
    // The fourth channel reads 400 in every frame, so its mean is 400 whatever the number of
    // frames.
    QCOMPARE(trend_->shown_stats().channel[3].mean, 400.0);
    // Going back to one channel must bring the plot back and leave the statistics in view.
    trend_->set_channels(1);
    QVERIFY(trend_->plot()->isVisible());
    QVERIFY(trend_->stats_label()->isVisible());
}

void TestReadingTrend::exports_the_readings_shown_as_csv()
{
    trend_->post_frame(50.0, {1200, 0, 0, 0}, true);
    trend_->post_frame(50.25, {0, 0, 0, 0}, false);
    trend_->post_frame(50.5, {1210, 0, 0, 0}, true);
    trend_->post_frame(60.0, {1230, 0, 0, 0}, true);
    trend_->post_frame(81.0, {1220, 0, 0, 0}, true);  // the 30 s shown begin at 51 s
    QTRY_COMPARE(trend_->ring().size(), 5);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trend.csv"));
    QVERIFY(trend_->files()->export_data(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the frames at 60 s and 81 s fall in the range. Times count from the first reading
    // written, giving 0 and 21; counted from the start of the range at 51 s they would be 9 and
    // 30.
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("time_s,channel1\n0.000,1230\n21.000,1220\n"));
}

void TestReadingTrend::saves_the_plot_and_says_when_it_cannot_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese") << 0;
    QTest::newRow("English") << 1;
}

void TestReadingTrend::saves_the_plot_and_says_when_it_cannot()
{
    QFETCH(int, language);
    trend_->set_language(language);
    post_frames(*trend_, 0, 100, 7);
    QTRY_COMPARE(trend_->ring().size(), 100);
    // The test owns the menu, which is deleted at the end of this function, before cleanup()
    // destroys the trend passed to it.
    const std::unique_ptr<QMenu> menu(trend_->files()->make_context_menu(trend_.get()));
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions()[0]->text(), own_text(u8"保存图片", language));
    QCOMPARE(menu->actions()[1]->text(), own_text(u8"导出数据", language));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("trend.png"));
    QVERIFY(trend_->files()->save_image(png));
    // Loading the file again shows that it holds a readable image, not merely that something was
    // written.
    QVERIFY(!QImage(png).isNull());
    QSignalSpy failed(trend_->files(), &PlotExport::write_failed);
    // The folder "missing" is never created, so the file cannot be opened for writing. The spy is
    // already in place, since the signal is counted straight after the call.
    QVERIFY(!trend_->files()->export_data_or_report(dir.filePath(QStringLiteral("missing/trend.csv"))));
    QCOMPARE(failed.size(), 1);
    // The message box is looked up right after the call returned, so reporting must leave it open
    // without blocking, as a descendant of the trend.
    auto *box = trend_->findChild<QMessageBox *>();
    QVERIFY(box);
    QVERIFY(box->text().startsWith(own_text(u8"文件写入失败", language)));
    box->close();
}

// The trend's image and readings exported over earlier files on a full disk: said with
// why, and the earlier files stay.
void TestReadingTrend::a_full_disk_keeps_the_old_files()
{
    testsupport::SmallDisk disk;
    SA_REQUIRE_SMALL_DISK(disk);
    trend_->set_language(1);
    post_frames(*trend_, 0, 100, 7);
    QTRY_COMPARE(trend_->ring().size(), 100);
    PlotExport &files = *trend_->files();
    const QString png = disk.path(QStringLiteral("trend.png"));
    const QString csv = disk.path(QStringLiteral("trend.csv"));
    // Both files are written while there is still room; they are the earlier files the later
    // attempts must not harm.
    QVERIFY(files.save_image(png));
    QVERIFY(files.export_data(csv));
    // A file that cannot be opened reads as empty, so one that had vanished would differ from its
    // saved bytes below.
    const auto bytes = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray old_png = bytes(png);
    const QByteArray old_csv = bytes(csv);
    QVERIFY(disk.fill());
    for (const QString &path : {png, csv}) {
        QVERIFY(!(path == png ? files.save_image_or_report(path) : files.export_data_or_report(path)));
        auto *box = trend_->findChild<QMessageBox *>();
        QVERIFY(box);
        // The reason must be the system's own text for ENOSPC, so a general "write failed" message
        // is not enough.
        QVERIFY2(box->text().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(box->text()));
        box->close();
    }
    // Writing straight into the old file would truncate it before failing, and the bytes would no
    // longer match.
    QCOMPARE(bytes(png), old_png);
    QCOMPARE(bytes(csv), old_csv);
}

// Written out because QTEST_MAIN leaves no place for prepare_small_disk() ahead of the application
// object. The test object is declared after the application and so destroyed before it, which
// keeps its widgets from outliving QApplication. The result of qExec() becomes the exit code,
// nonzero when a test fails.
int main(int argc, char *argv[])
{
    testsupport::prepare_small_disk();
    QApplication app(argc, argv);
    TestReadingTrend test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_reading_trend.moc"
