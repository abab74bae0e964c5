// The waveform plot: fixed axes with division labels, a dotted grid, the curve that
// each reply replaces, and the PNG and CSV files of its context menu.
#include "fifo_watch.h"
#include "no_file.h"
#include "small_disk.h"
#include "test_support.h"
#include "ui/gui/plot_export.h"
#include "ui/own_texts.h"
#include "wave/gui/wave_plot.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <memory>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>

namespace {

// A file that cannot be opened gives a marker text, so one that has vanished compares as different
// from the bytes saved earlier, and the failed comparison shows why.
QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The text of the failure message box of `figure`, closed.
QString take_failure_box(QWidget &figure)
{
    // The search goes through all descendants of the figure, so the box must be parented to it.
    // With no visible box the result is a null string, on which the callers' text checks fail.
    auto *box = figure.findChild<QMessageBox *>();
    if (!box || !box->isVisible())
        return QString();
    const QString text = box->text();
    // Closing hides this box, so a later call cannot take the same message for a new failure.
    box->close();
    return text;
}

// The two lists are parallel: x[i] and y[i] make one sample, so they must keep equal length.
struct Wave {
    QVector<double> x;
    QVector<double> y;
};

Wave wave_of(int n)
{
    Wave w;
    for (int i = 0; i < n; ++i) {
        w.x.append(i);
        // The values climb by 13 and wrap at 256: i = 19 gives 247 and i = 20 gives 4. Neighbours
        // differ, so a shifted or dropped sample shows up in the comparisons.
        w.y.append((i * 13) % 256);
    }
    return w;
}

// An echo record whose window runs from `start` to `end` microseconds.
QVector<double> record(double start, double end, int n)
{
    // All 17 fields start at zero and only three are set. record(100, 740, 320) puts 100 in field
    // 10, 740 in field 11 and the sample count 320 in field 16.
    QVector<double> r(17, 0.0);
    r[10] = start;
    r[11] = end;
    r[16] = n;
    return r;
}

// An unreadable file gives an empty list, which no caller expects, so it fails the test there.
QStringList csv_lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The newline that ends the last row leaves one empty piece after the split: "a\nb\n" becomes
    // "a", "b" and "". Only that piece goes; the blank line before the column header stays,
    // because the tests look for it.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace

// Qt Test runs the private slots in declared order and calls each _data slot before the test of
// the same name, which then runs once per row. Every test builds its own MyFigure, so no curve,
// language or message box carries over from one to the next.
class TstWavePlot : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void axes_data();
    void axes();
    void dotted_grid();
    void draw_replaces_the_curve();
    void export_csv();
    void export_csv_without_record();
    void export_keeps_the_waveform_of_the_menu();
    void notice_over_the_plot();
    void export_to_unwritable_path_is_reported();
    void export_on_a_full_disk_keeps_the_old_files_and_says_why_data();
    void export_on_a_full_disk_keeps_the_old_files_and_says_why();
    void export_onto_what_is_no_file_is_refused_data();
    void export_onto_what_is_no_file_is_refused();
    void save_png_data();
    void save_png();
    void menu_texts_data();
    void menu_texts();
};

void TstWavePlot::axes_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("step");
    // The range is a whole number of steps, 320 / 20 = 16 divisions here and 150 / 10 = 15 in the
    // vertical row, so the last tick falls exactly on the end of the axis.
    QTest::newRow("horizontal") << int(QwtPlot::xBottom) << 320 << 20;
    QTest::newRow("vertical") << int(QwtPlot::yLeft) << 150 << 10;
}

void TstWavePlot::axes()
{
    QFETCH(int, axis);
    QFETCH(int, range);
    QFETCH(int, step);
    MyFigure figure;
    // Data far outside the axes must not move them.
    const Wave big = wave_of(500);
    // The x values run to 499, past 320, and every y is 255, past 150. Automatic scaling would
    // therefore change both axes and fail the bound checks.
    QVector<double> tall(500, 255.0);
    figure.draw_wave(big.x, tall);

    const QwtScaleDiv &div = figure.plot()->axisScaleDiv(axis);
    QCOMPARE(div.lowerBound(), 0.0);
    QCOMPARE(div.upperBound(), double(range));
    // Both ends count as ticks: 0, 20, ... 320 makes 17 entries horizontally, and 0, 10, ... 150
    // makes 16 vertically.
    QList<double> expected;
    for (int v = 0; v <= range; v += step)
        expected.append(v);
    QCOMPARE(div.ticks(QwtScaleDiv::MajorTick), expected);
    QVERIFY(div.ticks(QwtScaleDiv::MinorTick).isEmpty());
    QVERIFY(div.ticks(QwtScaleDiv::MediumTick).isEmpty());

    // Labels count divisions and do not show the axis value: on the horizontal axis the tick at 40
    // must read "2".
    const QwtScaleDraw *draw = figure.plot()->axisScaleDraw(axis);
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(draw->label(expected[i]).text(), QString::number(i));
    // This checks the last label against the row's own numbers, without the list built above: "16"
    // horizontally and "15" vertically.
    QCOMPARE(draw->label(range).text(), QString::number(range / step));
}

void TstWavePlot::dotted_grid()
{
    MyFigure figure;
    const QwtPlotItemList grids = figure.plot()->itemList(QwtPlotItem::Rtti_PlotGrid);
    QCOMPARE(grids.size(), 1);
    // The cast holds because itemList was asked for grid items only, and the size check before it
    // makes sure that there is a first one.
    const auto *grid = static_cast<const QwtPlotGrid *>(grids.first());
    QCOMPARE(grid->majorPen().style(), Qt::DotLine);
    QVERIFY(grid->xEnabled() && grid->yEnabled());
    QVERIFY(!grid->xMinEnabled() && !grid->yMinEnabled());
    // The curve is already attached before anything is drawn, and there is just one. Code that
    // adds a second curve item breaks this.
    QCOMPARE(figure.plot()->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 1);
}

void TstWavePlot::draw_replaces_the_curve()
{
    MyFigure figure;
    const Wave w = wave_of(320);
    figure.draw_wave(w.x, w.y);
    QCOMPARE(int(figure.curve()->dataSize()), 320);
    // Both ends and two inner samples are compared; sample 100, for example, must be (100, 20),
    // since 1300 % 256 is 20.
    for (const int i : {0, 1, 100, 319})
        QCOMPARE(figure.curve()->sample(i), QPointF(w.x[i], w.y[i]));

    // A shorter waveform follows a longer one on purpose: samples left over from the first 320
    // would make the size larger than 3.
    figure.draw_wave({0, 1, 2}, {7, 8, 9});
    QCOMPARE(int(figure.curve()->dataSize()), 3);
    QCOMPARE(figure.curve()->sample(2), QPointF(2, 9));
    // Empty input is valid and has to clear the curve, not leave the previous one standing.
    figure.draw_wave({}, {});
    QCOMPARE(int(figure.curve()->dataSize()), 0);
}

void TstWavePlot::export_csv()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MyFigure figure;
    const Wave w = wave_of(320);
    figure.draw_wave(w.x, w.y);
    // The record supplies the time window that the export needs for its start_time_us line and its
    // third column.
    figure.keep_echo_record(record(100, 740, 320));
    const QString path = dir.filePath(QStringLiteral("wave.csv"));
    QVERIFY(figure.export_data(path));

    // The samples follow the key,value lines and a blank line.
    const QStringList lines = csv_lines(path);
    const int header = lines.indexOf(QStringLiteral("index,value,time_us"));
    // Above zero rules out both a missing header, where indexOf gives -1, and a header on the
    // first line, so header - 1 is a valid index below.
    QVERIFY(header > 0);
    QCOMPARE(lines[header - 1], QString());
    QVERIFY(lines.contains(QStringLiteral("start_time_us,100")));
    // The exact count means one row per sample and nothing after the last row.
    QCOMPARE(lines.size(), header + 1 + 320);
    for (int i = 0; i < 320; ++i) {
        const QStringList cells = lines[header + 1 + i].split(QLatin1Char(','));
        QCOMPARE(cells.size(), 3);
        QCOMPARE(cells[0].toInt(), i);
        QCOMPARE(cells[1].toDouble(), w.y[i]);
        // The step is the window divided by the number of samples, (740 - 100) / 320 = 2 us. The
        // last row, i = 319, is therefore at 738 us and the end of the window itself is not
        // listed.
        QCOMPARE(cells[2].toDouble(), 100 + 2.0 * i);  // 640 us over 320 samples
    }
}

void TstWavePlot::export_csv_without_record()
{
    QTemporaryDir dir;
    MyFigure figure;
    figure.draw_wave({0, 1}, {5, 6});
    const QString path = dir.filePath(QStringLiteral("early.csv"));
    QVERIFY(figure.export_data(path));
    // Without a record the key,value part shrinks to the sample count. Each row keeps its second
    // comma with an empty time cell, so the file has three columns in either case.
    QCOMPARE(csv_lines(path), QStringList({"samples,2", "", "index,value,time_us", "0,5,", "1,6,"}));
}

// The menu's export writes the waveform that was on screen when the menu opened, even
// when another arrives while the file dialog is open.
void TstWavePlot::export_keeps_the_waveform_of_the_menu()
{
    QTemporaryDir dir;
    MyFigure figure;
    figure.draw_wave({0, 1}, {5, 6});
    const QString path = dir.filePath(QStringLiteral("menu.csv"));
    // This function stands in for the file dialog. It draws the second waveform before it returns
    // the path, so the change falls between opening the menu and writing the file.
    figure.files()->ask_save_path = [&](const QString &, const QString &, const QString &) {
        figure.draw_wave({0, 1, 2}, {7, 8, 9});  // arrives while the dialog is open
        return path;
    };
    QMenu *menu = figure.make_context_menu();
    // Entry 1 is the data export and entry 0 the image; menu_texts fixes that order, so a new
    // entry placed before them would break this index.
    menu->actions().at(1)->trigger();
    QCOMPARE(csv_lines(path), QStringList({"samples,2", "", "index,value,time_us", "0,5,", "1,6,"}));
    // A menu opened now takes the new one.
    figure.files()->ask_save_path = [&](const QString &, const QString &, const QString &) { return path; };
    figure.make_context_menu()->actions().at(1)->trigger();
    // The lines are samples, blank, column header and three rows. The first waveform would give
    // only five.
    QCOMPARE(csv_lines(path).size(), 6);
}

void TstWavePlot::notice_over_the_plot()
{
    MyFigure figure;
    figure.resize(400, 500);
    // A child widget counts as visible only while its window is shown, so without this the label
    // check below could not succeed.
    figure.show();
    const Wave w = wave_of(320);
    figure.draw_wave(w.x, w.y);
    figure.set_notice(QStringLiteral("No valid reply for 5 s"));
    // The first QLabel found under the figure is taken to be the notice. Another label in the
    // figure could be picked up instead.
    auto *label = figure.findChild<QLabel *>();
    QVERIFY(label);
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("No valid reply for 5 s"));
    QCOMPARE(figure.curve()->dataSize(), size_t(320));  // the plot stays
    figure.set_notice(QString());
    // The same pointer is used again, so an empty notice has to hide the label and must not delete
    // it.
    QVERIFY(!label->isVisible());
}

void TstWavePlot::export_to_unwritable_path_is_reported()
{
    QTemporaryDir dir;
    MyFigure figure;
    // The language is fixed because the box text is compared with an English sentence below.
    figure.set_language(1);
    figure.draw_wave({0}, {1});
    QSignalSpy failed(&figure, &MyFigure::write_failed);
    // The parent folders do not exist, so the write fails whatever rights the user running the
    // test has.
    const QString path = dir.filePath(QStringLiteral("missing/folder/wave.csv"));
    QVERIFY(!figure.export_data(path));
    QCOMPARE(failed.count(), 0);  // the plain form only answers

    // The reporting form adds two things to the false result: the write_failed signal with the
    // path as its first argument, and a message box.
    QVERIFY(!figure.export_data_or_report(path));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), path);
    auto *box = figure.findChild<QMessageBox *>();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QVERIFY(box->text().startsWith(QStringLiteral("The file could not be written")));
    QVERIFY(box->text().contains(path));
    box->close();

    // The image export has to report through the same signal, which raises the count to 2; the
    // successful export after it must leave the count alone.
    QVERIFY(!figure.save_image_or_report(dir.filePath(QStringLiteral("missing/wave.png"))));
    QCOMPARE(failed.count(), 2);
    QVERIFY(figure.export_data_or_report(dir.filePath(QStringLiteral("ok.csv"))));
    QCOMPARE(failed.count(), 2);
}

void TstWavePlot::export_on_a_full_disk_keeps_the_old_files_and_says_why_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese") << 0;
    QTest::newRow("English") << 1;
}

// The image and the data exported over earlier files on a full disk: each says why in
// the language in effect, and the earlier files are as they were.
void TstWavePlot::export_on_a_full_disk_keeps_the_old_files_and_says_why()
{
    QFETCH(int, language);
    testsupport::SmallDisk disk;
    SA_REQUIRE_SMALL_DISK(disk);
    MyFigure figure;
    figure.set_language(language);
    const Wave w = wave_of(320);
    figure.draw_wave(w.x, w.y);
    const QString png = disk.path(QStringLiteral("wave.png"));
    const QString csv = disk.path(QStringLiteral("wave.csv"));
    // Both files are written while there is still room, so that the failing exports have something
    // to destroy.
    QVERIFY(figure.save_image(png));
    QVERIFY(figure.export_data(csv));
    const QByteArray old_png = file_bytes(png);
    const QByteArray old_csv = file_bytes(csv);
    QVERIFY(!old_png.isEmpty() && !old_csv.isEmpty());
    // The disk is filled only after the old bytes have been read, since these are what the files
    // are compared with at the end.
    QVERIFY(disk.fill());

    QVERIFY(!figure.save_image_or_report(png));
    // The box is read and closed before the second export, so data_said cannot be the message
    // about the image.
    const QString image_said = take_failure_box(figure);
    QVERIFY(!figure.export_data_or_report(csv));
    const QString data_said = take_failure_box(figure);
    for (const QString &said : {image_said, data_said}) {
        QVERIFY2(said.startsWith(own_text(u8"文件写入失败", language)), qPrintable(said));
        // The reason is the system's own text for ENOSPC, joined with a colon in the style of the
        // language: ": " in English and the full-width one in Chinese.
        QVERIFY2(said.contains(own_text(u8"写入失败", language) + (language == 1 ? ": " : "：")
                               + QString::fromLocal8Bit(std::strerror(ENOSPC))),
                 qPrintable(said));
    }
    QVERIFY(image_said.contains(png));
    QVERIFY(data_said.contains(csv));
    QCOMPARE(file_bytes(png), old_png);
    QCOMPARE(file_bytes(csv), old_csv);
    // Hidden files are listed too, so a temporary file left behind by a failed export fails the
    // test. The list comes sorted by name, with csv before png.
    QCOMPARE(QDir(disk.folder()).entryList(QDir::Files | QDir::Hidden), (QStringList{"wave.csv", "wave.png"}));
}

void TstWavePlot::export_onto_what_is_no_file_is_refused_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a link to a device") << "link to device";
}

// A FIFO, or a link to a device, where the file would go: refused and said, nothing is
// written into it, and it stays what it was.
void TstWavePlot::export_onto_what_is_no_file_is_refused()
{
    QFETCH(QString, what);
    QTemporaryDir dir;
    const testsupport::NoFile placed = testsupport::place_no_file(dir.filePath(QStringLiteral("wave.csv")), what);
    SA_REQUIRE_NO_FILE(placed);
    // Only the FIFO gets a watch. In the device row the pointer stays null, and unchanged() alone
    // decides at the end.
    std::unique_ptr<testsupport::FifoWatch> watch;
    if (!placed.device)
        watch = std::make_unique<testsupport::FifoWatch>(placed.thing, testsupport::FifoWatch::Side::writers);
    MyFigure figure;
    const Wave w = wave_of(320);
    figure.draw_wave(w.x, w.y);
    // Both exports aim at the same path, although it ends in .csv, because the refusal depends on
    // what lies there and not on the file name.
    for (bool image : {false, true}) {
        QVERIFY(!(image ? figure.save_image_or_report(placed.path) : figure.export_data_or_report(placed.path)));
        const QString said = take_failure_box(figure);
        // No language was set on this figure, so the text for language 0 is expected, which is the
        // default.
        QVERIFY2(said.contains(own_text(u8"不是普通文件", 0)), qPrintable(said));
    }
    QTest::qWait(50);  // the watch takes what came
    if (watch)
        QCOMPARE(watch->bytes_written(), 0L);
    QVERIFY(placed.unchanged());
}

void TstWavePlot::save_png_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown in a window") << true;
    QTest::newRow("never shown") << false;
}

void TstWavePlot::save_png()
{
    QFETCH(bool, shown);
    QTemporaryDir dir;
    MyFigure figure;
    if (shown) {
        figure.resize(521, 521);
        figure.show();
        // The wait lets the window get its final layout, so that the plot's size is settled before
        // the image is taken.
        QVERIFY(QTest::qWaitForWindowExposed(&figure));
    }
    const Wave w = wave_of(320);
    figure.draw_wave(w.x, w.y);
    const QString path = dir.filePath(QStringLiteral("wave.png"));
    QVERIFY(figure.save_image(path));
    QVERIFY(QFile::exists(path));
    QImage image;
    QVERIFY(image.load(path, "PNG"));
    QVERIFY(image.width() > 0 && image.height() > 0);
    // Only a figure on screen has a size worth comparing; the one never shown just has to give a
    // readable image that is not empty.
    if (shown)
        QCOMPARE(image.size(), figure.plot()->size());
}

void TstWavePlot::menu_texts_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("Chinese") << 0 << QStringList({QStringLiteral("保存图片"), QStringLiteral("导出数据")});
    QTest::newRow("English") << 1 << QStringList({"Save Image", "Export Data"});
}

void TstWavePlot::menu_texts()
{
    QFETCH(int, language);
    QFETCH(QStringList, texts);
    MyFigure figure;
    figure.set_language(language);
    // The caller owns the menu here, and the pointer deletes it before the figure, which was
    // declared earlier.
    const std::unique_ptr<QMenu> menu(figure.make_context_menu());
    QStringList shown;
    for (const QAction *action : menu->actions())
        shown.append(action->text());
    // The whole list is compared, so an extra entry, a separator or a changed order fails as well
    // as a wrong text.
    QCOMPARE(shown, texts);
}

int main(int argc, char *argv[])
{
    // This call comes before the QApplication exists, so it must not rely on one.
    testsupport::prepare_small_disk();
    QApplication app(argc, argv);
    TstWavePlot test;
    // qExec returns the number of failed tests, so the exit code is zero only when all of them
    // pass.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_wave_plot.moc"
