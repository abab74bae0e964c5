#include "terminal/gui/log_batch.h"

#include "platform/system_tuning.h"
#include "terminal/trace.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

LogBatch::LogBatch(QTextEdit *box) : box_(box)
{
    // The box is a view of the stream, not an editor: no undo history to grow.
    box_->document()->setUndoRedoEnabled(false);
    // Follow the end while the scroll bar sits there; a user who scrolled up keeps the
    // place. Range changes also come from lazy layout after a flush, so follow them too.
    QScrollBar *bar = box_->verticalScrollBar();
    connections_[0] = QObject::connect(bar, &QScrollBar::valueChanged, bar,
                                       [this, bar](int value) { follow_ = value >= bar->maximum(); });
    connections_[1] = QObject::connect(bar, &QScrollBar::rangeChanged, bar, [this, bar](int, int maximum) {
        if (follow_)
            bar->setValue(maximum);
    });
}

LogBatch::~LogBatch()
{
    for (const QMetaObject::Connection &c : connections_)
        QObject::disconnect(c);
}

void LogBatch::add(const QString &shown, const QString &captured, const QString &capture_file)
{
    shown_.push_back(shown);
    shown_chars_ += shown.size() + 1;
    // More than one flush may show: the oldest waiting lines give way.
    while (shown_.size() > 1 && (int(shown_.size()) > kMaxPendingLines || shown_chars_ > kMaxPendingChars)) {
        shown_chars_ -= shown_.front().size() + 1;
        shown_.pop_front();
        ++skipped_;
    }
    if (capture_file.isEmpty())
        return;
    // In a capture file every line ends with CR LF.
    if (captured_.isEmpty() || captured_.last().file != capture_file)
        captured_.append({capture_file, QString()});
    captured_.last().lines += captured;
    captured_.last().lines += QLatin1String("\r\n");
}

void LogBatch::flush()
{
    QString failed;
    for (const Capture &capture : qAsConst(captured_))
        if (capture.file != failed && !save_capture(capture))
            failed = capture.file;
    captured_.clear();
    show_pending();
}

void LogBatch::show_pending()
{
    if (shown_.empty() && skipped_ == 0)
        return;
    QString text;
    text.reserve(shown_chars_ + 64);
    if (skipped_ > 0 && skip_marker_)
        text += skip_marker_(skipped_) + QLatin1Char('\n');
    for (const QString &line : shown_) {
        text += line;
        text += QLatin1Char('\n');  // in the box one line break
    }
    shown_.clear();
    shown_chars_ = 0;
    skipped_ = 0;

    // A cursor of our own at the end: the user's cursor and selection stay where they are.
    QScrollBar *bar = box_->verticalScrollBar();
    const int value = bar->value();
    QTextCursor end(box_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    const int removed_height = trim_box();
    if (follow_)
        bar->setValue(bar->maximum());
    else
        bar->setValue(value - removed_height);  // the lines read stay in view
}

int LogBatch::trim_box()
{
    QTextDocument *doc = box_->document();
    int blocks = doc->blockCount() - (kMaxLines + 1);  // the last block is the empty one after the last line
    int chars = doc->characterCount() - kMaxChars;
    if (blocks <= 0 && chars <= 0)
        return 0;
    if (blocks > 0)
        blocks += kTrimLines;
    if (chars > 0)
        chars += kMaxChars / 8;  // long lines: trim in steps rather than at every flush
    const QTextBlock first = doc->firstBlock();
    QTextBlock keep = first;
    int removed_blocks = 0;
    int removed_chars = 0;
    while (keep != doc->lastBlock() && (removed_blocks < blocks || removed_chars < chars)) {
        removed_chars += keep.length();
        ++removed_blocks;
        keep = keep.next();
    }
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const int height = int(layout->blockBoundingRect(keep).top() - layout->blockBoundingRect(first).top());
    QTextCursor cursor(doc);
    cursor.setPosition(keep.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The removed lines' memory goes back to the system, so a day of streaming keeps the
    // process at the size of one full box instead of a heap full of freed holes.
    platform::release_free_memory();
    return height;
}

bool LogBatch::save_capture(const Capture &capture)
{
    // One append per file and flush, checked to the close: every line is on disk within a
    // flush, or the failure is said.
    // UTF-8 on every system, whatever its code page: the file reads the same everywhere.
    const QByteArray bytes = capture.lines.toUtf8();
    auto failed = ::append_to_file(capture.file, bytes);
    // A first run has no ./save yet: the capture makes its folder.
    const QString folder = QFileInfo(capture.file).path();
    if (failed && failed->kind == FileFailure::Kind::unwritable && !QFileInfo::exists(folder) && QDir().mkpath(folder))
        failed = ::append_to_file(capture.file, bytes);
    if (!failed) {
        failing_file_.clear();
        return true;
    }
    if (failing_file_ != capture.file)
        trace(QStringLiteral("capture file not written: %1").arg(file_failure_text(*failed)));
    failing_file_ = capture.file;
    if (write_failed_)
        write_failed_(*failed, capture.lines.left(capture.lines.indexOf(QLatin1String("\r\n"))));
    return false;
}
