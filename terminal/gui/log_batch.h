#pragma once
#include "settings/whole_file.h"

#include <QMetaObject>
#include <QString>
#include <QVector>
#include <deque>
#include <functional>

class QTextEdit;

// Lines waiting to be shown in one log box and appended to capture files. The log
// slot adds a line per event; the window's screen tick flushes the batch, so that a
// stream costs one insertion per flush and the window keeps repainting whatever arrives.
//
// The box is bounded by lines and by characters (oldest blocks go first); the capture
// files get every line. Lines that arrive faster than one flush may show are skipped in
// the box, oldest first, and replaced by one marker line. A capture file takes a flush's
// lines whole or not at all, so that it always ends with a whole line.
class LogBatch {
public:
    static constexpr int kMaxLines = 50000;
    // Lines dropped at once beyond kMaxLines: every removal at the top lays the whole box
    // out again, so a full box is trimmed now and then, not at every flush.
    static constexpr int kTrimLines = 1000;
    static constexpr int kMaxChars = 4 * 1024 * 1024;
    static constexpr int kMaxPendingLines = 5000;
    static constexpr int kMaxPendingChars = 512 * 1024;

    // The marker line shown in place of `count` skipped lines.
    using SkipMarker = std::function<QString(int count)>;
    // A capture file (`failure.path`) could not take a flush's lines: why, and the first
    // line that is not in it. Its later lines of the same flush are not tried.
    using WriteFailed = std::function<void(const FileFailure &failure, const QString &first_lost_line)>;

    explicit LogBatch(QTextEdit *box);
    ~LogBatch();
    LogBatch(const LogBatch &) = delete;
    LogBatch &operator=(const LogBatch &) = delete;

    void set_skip_marker(SkipMarker marker) { skip_marker_ = std::move(marker); }
    void set_write_failed(WriteFailed failed) { write_failed_ = std::move(failed); }

    // `shown` goes to the box, `captured` to `capture_file` (empty: not captured); both
    // without line end.
    void add(const QString &shown, const QString &captured, const QString &capture_file);
    void flush();
    bool empty() const { return shown_.empty() && skipped_ == 0 && captured_.isEmpty(); }

private:
    struct Capture {
        QString file;
        QString lines;
    };
    void show_pending();
    // Drops the oldest blocks beyond the bounds; returns the height they took, in pixels.
    int trim_box();
    // False when the file could not take the lines.
    bool save_capture(const Capture &capture);

    QTextEdit *box_;
    std::deque<QString> shown_;
    int shown_chars_ = 0;
    int skipped_ = 0;
    QVector<Capture> captured_;
    SkipMarker skip_marker_;
    WriteFailed write_failed_;
    QString failing_file_;  // the last file that could not be written, traced once
    bool follow_ = true;    // the scroll bar is at the end
    QMetaObject::Connection connections_[2];
};
