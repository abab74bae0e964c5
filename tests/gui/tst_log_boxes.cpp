// The traffic log boxes of tabs 0, 1 and 3 under load: bounded boxes, complete capture
// files, the user's selection and scroll position, long frames and unwritable files.
// Log events are fed through the bridge's signal on the GUI thread; the batch is flushed
// explicitly where the timer would flush it.
#include "app/app_context.h"
#include "link/link_worker.h"
#include "small_disk.h"
#include "terminal/gui/log_batch.h"
#include "terminal/log_format.h"
#include "test_support.h"
#include "ui/gui/notice_line.h"
#include "ui/own_texts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>
#include <cstring>
#include <memory>

namespace {

QByteArray numbered_frame(int i)
{
    const QByteArray frame(1, char(i >> 24));
    return frame + char(i >> 16) + char(i >> 8) + char(i);
}

QStringList box_lines(QTextEdit *box)
{
    QStringList all = box->toPlainText().split(QLatin1Char('\n'));
    if (!all.isEmpty() && all.last().isEmpty())
        all.removeLast();
    return all;
}

QString payload(const QString &line) { return line.mid(line.indexOf(QStringLiteral(": ")) + 2); }

QStringList file_lines(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList all = QString::fromLocal8Bit(file.readAll()).split(QStringLiteral("\r\n"));
    if (!all.isEmpty() && all.last().isEmpty())
        all.removeLast();
    return all;
}

}  // namespace

class TestLogBoxes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void box_keeps_its_last_lines_data();
    void box_keeps_its_last_lines();
    void selection_survives_new_lines();
    void scroll_position_data();
    void scroll_position();
    void long_frame_is_shortened_in_the_box_data();
    void long_frame_is_shortened_in_the_box();
    void lines_faster_than_a_flush_are_skipped_with_a_marker_data();
    void lines_faster_than_a_flush_are_skipped_with_a_marker();
    void a_flood_beyond_the_window_drops_frames_and_says_so_data();
    void a_flood_beyond_the_window_drops_frames_and_says_so();
    void first_capture_makes_the_save_folder_data();
    void first_capture_makes_the_save_folder();
    void unwritable_capture_file_is_said_once_per_tick_data();
    void unwritable_capture_file_is_said_once_per_tick();
    void a_capture_on_a_full_disk_says_what_it_lost_and_stops_data();
    void a_capture_on_a_full_disk_says_what_it_lost_and_stops();
    void counters_and_readings_show_the_latest_values();

private:
    MainUi &ui() { return ctx_->ui_app; }
    SingalBox &bridge() { return ctx_->app_singal; }
    void emit_rx(int i, const QByteArray &bytes) { emit bridge().singal_comrx(0.001 * i, bytes.size(), bytes, "RX"); }
    // The log box, capture box and capture file list of a logged tab.
    QTextEdit *box(int tab) { return tab == 0 ? ui().textEdit : tab == 1 ? ui().textEdit_2 : ui().textEdit_3; }
    QCheckBox *capture_box(int tab)
    {
        return tab == 0 ? ui().checkBox_2 : tab == 1 ? ui().checkBox_30 : ui().checkBox_26;
    }
    QStringList &names(int tab)
    {
        return tab == 0 ? bridge().save_dfile_name : tab == 1 ? bridge().save_mfile_name : bridge().save_file_name;
    }
    void start_capture(int tab)
    {
        capture_box(tab)->setChecked(false);
        capture_box(tab)->setChecked(true);
    }

    std::unique_ptr<testsupport::ScratchDir> dir_;
    std::unique_ptr<AppContext> ctx_;
};

void TestLogBoxes::initTestCase() { testsupport::drop_offscreen_notices(); }

void TestLogBoxes::init()
{
    dir_ = std::make_unique<testsupport::ScratchDir>();
    ctx_ = std::make_unique<AppContext>(*qApp);
    ctx_->start();
    ui().checkBox_26->setChecked(false);  // tab 3 may start ticked from the settings
}

void TestLogBoxes::cleanup()
{
    ctx_.reset();
    dir_.reset();
}

void TestLogBoxes::box_keeps_its_last_lines_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("tab 0") << 0;
    QTest::newRow("tab 1") << 1;
    QTest::newRow("tab 3, hexadecimal") << 3;
}

void TestLogBoxes::box_keeps_its_last_lines()
{
    QFETCH(int, tab);
    constexpr int kEvents = 60000;
    QVERIFY(QDir().mkdir(QStringLiteral("save")));
    ui().tabWidget->setCurrentIndex(tab);
    ui().checkBox_3->setChecked(true);
    start_capture(tab);
    // The bound holds after every flush, not only where the run happens to end.
    for (int i = 0; i < kEvents; ++i) {
        emit_rx(i, numbered_frame(i));
        if (i % 1000 == 999 || i == kEvents - 1) {
            bridge().flush_logs();  // as the timer would
            QVERIFY2(
                box(tab)->document()->blockCount() <= LogBatch::kMaxLines + 1,
                qPrintable(
                    QStringLiteral("%1 lines after %2 events").arg(box(tab)->document()->blockCount() - 1).arg(i + 1)));
        }
    }

    // The last lines, at most kMaxLines (a full box is trimmed in steps of kTrimLines).
    const QStringList shown = box_lines(box(tab));
    QVERIFY2(shown.size() <= LogBatch::kMaxLines && shown.size() >= LogBatch::kMaxLines - LogBatch::kTrimLines,
             qPrintable(QString::number(shown.size())));
    for (int i = 0; i < shown.size(); i += 997)
        QCOMPARE(payload(shown[i]), hex_text(numbered_frame(kEvents - shown.size() + i)));
    QCOMPARE(payload(shown.last()), hex_text(numbered_frame(kEvents - 1)));
    const QStringList captured = file_lines(names(tab).last());
    QCOMPARE(captured.size(), kEvents);
    QCOMPARE(payload(captured.first()), hex_text(numbered_frame(0)));
    QCOMPARE(captured.last(), shown.last());
}

void TestLogBoxes::selection_survives_new_lines()
{
    ui().tabWidget->setCurrentIndex(0);
    for (int i = 0; i < 10; ++i)
        emit_rx(i, numbered_frame(i));
    bridge().flush_logs();
    QTextEdit *edit = ui().textEdit;
    QTextCursor selection(edit->document()->findBlockByNumber(3));
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit->setTextCursor(selection);
    const QString selected = edit->textCursor().selectedText();
    QVERIFY(selected.endsWith(hex_text(numbered_frame(3))));

    for (int i = 10; i < 15; ++i)
        emit_rx(i, numbered_frame(i));
    bridge().flush_logs();

    QCOMPARE(edit->textCursor().selectedText(), selected);
    QCOMPARE(edit->textCursor().blockNumber(), 3);
    const QStringList shown = box_lines(edit);
    QCOMPARE(shown.size(), 15);
    for (int i = 0; i < 15; ++i)
        QCOMPARE(payload(shown[i]), hex_text(numbered_frame(i)));
}

void TestLogBoxes::scroll_position_data()
{
    QTest::addColumn<int>("lines_before");
    QTest::addColumn<bool>("scrolled_up");
    QTest::newRow("at the end, follows") << 300 << false;
    QTest::newRow("scrolled up, stays") << 300 << true;
    QTest::newRow("at the end of a full box, follows") << LogBatch::kMaxLines << false;
    QTest::newRow("scrolled up in a full box, stays on its lines") << LogBatch::kMaxLines << true;
}

void TestLogBoxes::scroll_position()
{
    QFETCH(int, lines_before);
    QFETCH(bool, scrolled_up);
    ui().resize(900, 700);
    ui().show();
    ui().tabWidget->setCurrentIndex(0);
    QTextEdit *edit = ui().textEdit;
    int n = 0;
    while (n < lines_before) {
        emit_rx(n, numbered_frame(n));
        if (++n % 5000 == 0)
            bridge().flush_logs();
    }
    bridge().flush_logs();
    QCoreApplication::processEvents();
    QScrollBar *bar = edit->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());  // a box that was never scrolled shows its end
    if (scrolled_up)
        bar->setValue(bar->maximum() / 2);
    const QString top_line = edit->cursorForPosition(QPoint(0, 0)).block().text();
    const int value = bar->value();
    const int maximum = bar->maximum();

    for (int i = 0; i < 100; ++i, ++n)
        emit_rx(n, numbered_frame(n));
    bridge().flush_logs();
    QCoreApplication::processEvents();

    QCOMPARE(payload(box_lines(edit).last()), hex_text(numbered_frame(n - 1)));
    if (scrolled_up) {
        QCOMPARE(edit->cursorForPosition(QPoint(0, 0)).block().text(), top_line);
        if (lines_before < LogBatch::kMaxLines)
            QCOMPARE(bar->value(), value);
        QVERIFY(bar->value() < bar->maximum());
    } else {
        QCOMPARE(bar->value(), bar->maximum());
        if (lines_before < LogBatch::kMaxLines)
            QVERIFY(bar->maximum() > maximum);
    }
}

void TestLogBoxes::long_frame_is_shortened_in_the_box_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("marker");
    QTest::newRow("tab 0, frame at the cap") << 0 << 0 << LinkWorker::kFrameCap << "……（共65536字节）";
    QTest::newRow("tab 0, English") << 0 << 1 << LinkWorker::kFrameCap << "... (65536 bytes in all)";
    QTest::newRow("tab 1, one byte over") << 1 << 0 << kShownFrameBytes + 1 << "……（共257字节）";
    QTest::newRow("tab 3, frame at the cap") << 3 << 1 << LinkWorker::kFrameCap << "... (65536 bytes in all)";
    QTest::newRow("tab 0, exactly the shown bytes") << 0 << 0 << kShownFrameBytes << "";
}

void TestLogBoxes::long_frame_is_shortened_in_the_box()
{
    QFETCH(int, tab);
    QFETCH(int, language);
    QFETCH(int, size);
    QFETCH(QString, marker);
    QVERIFY(QDir().mkdir(QStringLiteral("save")));
    ui().language_mode = language;
    ui().tabWidget->setCurrentIndex(tab);
    ui().checkBox_3->setChecked(true);
    start_capture(tab);
    QByteArray frame(size, '\0');
    for (int i = 0; i < size; ++i)
        frame[i] = char(i * 7 + i / 256);
    emit_rx(0, frame);
    bridge().flush_logs();

    const QString stamp = QStringLiteral("[000.00.00.000] RX: ");
    const QStringList shown = box_lines(box(tab));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0], stamp + hex_text(frame.left(kShownFrameBytes)) + marker);
    QCOMPARE(file_lines(names(tab).last()), QStringList{stamp + hex_text(frame)});
}

void TestLogBoxes::lines_faster_than_a_flush_are_skipped_with_a_marker_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("marker");
    QTest::newRow("Chinese") << 0 << "……（1000行未显示）";
    QTest::newRow("English") << 1 << "... (1000 lines not shown)";
}

void TestLogBoxes::lines_faster_than_a_flush_are_skipped_with_a_marker()
{
    QFETCH(int, language);
    QFETCH(QString, marker);
    const int events = LogBatch::kMaxPendingLines + 1000;
    QVERIFY(QDir().mkdir(QStringLiteral("save")));
    ui().language_mode = language;
    ui().tabWidget->setCurrentIndex(0);
    start_capture(0);
    for (int i = 0; i < events; ++i)
        emit_rx(i, numbered_frame(i));
    bridge().flush_logs();

    const QStringList shown = box_lines(ui().textEdit);
    QCOMPARE(shown.size(), LogBatch::kMaxPendingLines + 1);
    QCOMPARE(shown[0], marker);
    QCOMPARE(payload(shown[1]), hex_text(numbered_frame(1000)));
    QCOMPARE(payload(shown.last()), hex_text(numbered_frame(events - 1)));
    QCOMPARE(file_lines(names(0).last()).size(), events);
    QCOMPARE(bridge().rx_cnt, events);
}

void TestLogBoxes::a_flood_beyond_the_window_drops_frames_and_says_so_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("Chinese") << 0;
    QTest::newRow("English") << 1;
}

// A line faster than the window can show (a pseudo-terminal at full speed on the terminal
// tab) fills what waits for the next screen tick up to its bound; the frames beyond it are
// dropped, and the log and the capture file say how many, in place of the program growing
// until it fails.
void TestLogBoxes::a_flood_beyond_the_window_drops_frames_and_says_so()
{
    QFETCH(int, language);
    constexpr int kFrameBytes = 64 * 1024;
    const int kept = int(SingalBox::kMaxWaitingLogBytes / kFrameBytes);
    const int dropped = 40;
    QVERIFY(QDir().mkdir(QStringLiteral("save")));
    ui().language_mode = language;
    ui().tabWidget->setCurrentIndex(3);
    ui().checkBox_3->setChecked(true);
    start_capture(3);
    for (int i = 0; i < kept + dropped; ++i)
        emit_rx(i, QByteArray(kFrameBytes, char(i)));
    bridge().flush_logs();

    const QString said = own_text(u8"%1帧未记录", language).arg(dropped);
    const QStringList shown = box_lines(ui().textEdit_3);
    QCOMPARE(shown.size(), kept + 1);
    QCOMPARE(shown.last(), said);
    const QStringList captured = file_lines(names(3).last());
    QCOMPARE(captured.size(), kept + 1);
    QCOMPARE(captured.last(), said);
    QCOMPARE(bridge().rx_cnt, kept);
    // The next tick starts with room again.
    emit_rx(0, numbered_frame(7));
    bridge().flush_logs();
    QCOMPARE(payload(box_lines(ui().textEdit_3).last()), hex_text(numbered_frame(7)));
}

void TestLogBoxes::first_capture_makes_the_save_folder_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("tab 0") << 0;
    QTest::newRow("tab 1") << 1;
    QTest::newRow("tab 3") << 3;
}

// A first run in an empty folder: the first line captured creates ./save and its file,
// and nothing is said.
void TestLogBoxes::first_capture_makes_the_save_folder()
{
    QFETCH(int, tab);
    ui().tabWidget->setCurrentIndex(tab);
    ui().checkBox_3->setChecked(true);
    ui().show();
    start_capture(tab);
    QVERIFY(!QDir(QStringLiteral("save")).exists());
    for (int i = 0; i < 3; ++i)
        emit_rx(i, numbered_frame(i));
    bridge().flush_logs();
    const QStringList captured = file_lines(names(tab).last());
    QCOMPARE(captured.size(), 3);
    QCOMPARE(captured, box_lines(box(tab)));
    QCOMPARE(ui().notice_line->full_text(), QString());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestLogBoxes::unwritable_capture_file_is_said_once_per_tick_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("tab 0, Chinese") << 0 << 0 << "无法写入数据文件 %1：";
    QTest::newRow("tab 3, English") << 3 << 1 << "The capture file %1 cannot be written: ";
}

// Said in the tab's log and in the counter bar, once per tick, in the language in
// effect; nothing waits for an answer, so the window stays usable and the log goes on.
void TestLogBoxes::unwritable_capture_file_is_said_once_per_tick()
{
    QFETCH(int, tab);
    QFETCH(int, language);
    QFETCH(QString, text);
    {
        QFile taken(QStringLiteral("save"));  // a file where the folder should be
        QVERIFY(taken.open(QIODevice::WriteOnly));
    }
    if (language == 1)
        QTest::mouseClick(ui().radioButton_6, Qt::LeftButton);
    ui().tabWidget->setCurrentIndex(tab);
    ui().checkBox_3->setChecked(true);
    ui().show();
    QVERIFY(QTest::qWaitForWindowExposed(&ui()));
    start_capture(tab);
    const QString file = names(tab).last();
    auto said = [&] { return box_lines(box(tab)).filter(text.arg(file)); };

    for (int i = 0; i < 3; ++i) {
        emit_rx(i, numbered_frame(i));
        bridge().flush_logs();
    }
    QCOMPARE(said().size(), 1);
    QVERIFY(said()[0].size() > text.arg(file).size());  // and the reason
    QCOMPARE(box_lines(box(tab)).size(), 4);            // three lines and what was said
    QVERIFY2(ui().notice_line->full_text().startsWith(text.arg(file)), qPrintable(ui().notice_line->full_text()));
    QVERIFY(!QApplication::activeModalWidget());
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(w == &ui() || !w->isVisible(), qPrintable(w->metaObject()->className()));
    // The window takes clicks: the other language is chosen and the notice follows it.
    QTest::mouseClick(language == 1 ? ui().radioButton_5 : ui().radioButton_6, Qt::LeftButton);
    QCOMPARE(ui().language_mode, 1 - language);
    const QString other = own_text(u8"无法写入数据文件", 1 - language);
    QVERIFY(ui().notice_line->full_text().startsWith(other.left(other.indexOf(QStringLiteral("%2"))).arg(file)));

    // The same tick: nothing more is said.
    emit_rx(3, numbered_frame(3));
    bridge().flush_logs();
    QCOMPARE(box_lines(box(tab)).size(), 5);

    // A new tick fails again: said once more.
    start_capture(tab);
    QCOMPARE(ui().notice_line->full_text(), QString());
    emit_rx(4, numbered_frame(4));
    bridge().flush_logs();
    QCOMPARE(box_lines(box(tab)).size(), 7);
    QCOMPARE(ui().notice_line->full_text().isEmpty(), false);

    // Unticked: the notice goes.
    capture_box(tab)->setChecked(false);
    QCOMPARE(ui().notice_line->full_text(), QString());
}

void TestLogBoxes::a_capture_on_a_full_disk_says_what_it_lost_and_stops_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("language");
    QTest::newRow("tab 0, Chinese") << 0 << 0;
    QTest::newRow("tab 3, English") << 3 << 1;
}

// The working folder fills up during a capture: the file keeps the whole lines written
// before, the log and the counter bar say once, in the language in effect, why and from
// which line on nothing was saved, and the capture stops until the box is ticked again.
void TestLogBoxes::a_capture_on_a_full_disk_says_what_it_lost_and_stops()
{
    QFETCH(int, tab);
    QFETCH(int, language);
    testsupport::SmallDisk disk;
    SA_REQUIRE_SMALL_DISK(disk);
    disk.enter();
    if (language == 1)
        QTest::mouseClick(ui().radioButton_6, Qt::LeftButton);
    ui().tabWidget->setCurrentIndex(tab);
    ui().checkBox_3->setChecked(true);
    start_capture(tab);
    const QString file = names(tab).last();
    // 560 frames, flushed every 20 as at the screen tick; the disk is full from the 101st on.
    for (int i = 0; i < 560; ++i) {
        if (i == 100)
            QVERIFY(disk.fill());
        emit_rx(i, numbered_frame(i));
        if (i % 20 == 19)
            bridge().flush_logs();
    }
    const QStringList shown = box_lines(box(tab));
    const QString form = own_text(u8"无法写入数据文件", language);
    const QString lead = form.left(form.indexOf(QStringLiteral("%2"))).arg(file);
    const QStringList said = shown.filter(lead);
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(said[0]));
    QCOMPARE(shown.size(), 561);
    QVERIFY2(ui().notice_line->full_text().startsWith(lead), qPrintable(ui().notice_line->full_text()));
    // The file ends with the last whole line written while there was room (the last
    // block written may have held a few more lines), and the notice names the next one.
    const QStringList kept = file_lines(file);
    QVERIFY2(kept.size() >= 100 && kept.size() < 560, qPrintable(QString::number(kept.size())));
    QCOMPARE(kept, shown.mid(0, kept.size()));
    const QString first_lost = shown[kept.size()];
    QVERIFY2(said[0].contains(first_lost.left(first_lost.indexOf(QLatin1Char(']')) + 1)), qPrintable(said[0]));
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().endsWith("\r\n"));
    saved.close();

    // Room again: this tick stays stopped, the next saves again.
    disk.make_room();
    emit_rx(560, numbered_frame(560));
    bridge().flush_logs();
    QCOMPARE(file_lines(file), kept);
    start_capture(tab);
    QCOMPARE(ui().notice_line->full_text(), QString());
    for (int i = 561; i < 564; ++i)
        emit_rx(i, numbered_frame(i));
    bridge().flush_logs();
    QCOMPARE(file_lines(names(tab).last()).mid(file_lines(names(tab).last()).size() - 3),
             box_lines(box(tab)).mid(box_lines(box(tab)).size() - 3));
    QCOMPARE(ui().notice_line->full_text(), QString());
}

void TestLogBoxes::counters_and_readings_show_the_latest_values()
{
    for (int i = 1; i <= 50; ++i) {
        emit bridge().singal_com_tr_cnt(i, 2 * i);
        emit bridge().singal_lcdnum(i, i + 1, i + 2, i + 3);
    }
    QTRY_COMPARE(ui().label_15->text(), QStringLiteral("RX: 50"));
    QCOMPARE(ui().label_14->text(), QStringLiteral("TX: 100"));
    QCOMPARE(ui().lcdNumber->intValue(), 50);
    QCOMPARE(ui().lcdNumber_4->intValue(), 53);
}

int main(int argc, char *argv[])
{
    testsupport::prepare_small_disk();
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resource);
    TestLogBoxes test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_log_boxes.moc"
