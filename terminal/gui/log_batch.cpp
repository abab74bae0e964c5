#include "terminal/gui/log_batch.h"

#include "terminal/trace.h"

#include <QFile>
#include <QTextCursor>
#include <QTextEdit>

void LogBatch::add(const QString &line, const QString &capture_file)
{
    // In the box one line break; in a capture file CR LF.
    shown_ += line;
    shown_ += QLatin1Char('\n');
    if (capture_file.isEmpty())
        return;
    if (captured_.isEmpty() || captured_.last().file != capture_file)
        captured_.append({capture_file, QString()});
    captured_.last().lines += line;
    captured_.last().lines += QLatin1String("\r\n");
}

void LogBatch::flush()
{
    if (!shown_.isEmpty()) {
        QTextCursor cursor = box_->textCursor();
        cursor.insertText(shown_);
        box_->moveCursor(QTextCursor::End);
        shown_.clear();
    }
    for (const Capture &capture : qAsConst(captured_))
        append_to_file(capture);
    captured_.clear();
}

void LogBatch::append_to_file(const Capture &capture)
{
    // Missing ./save or an unwritable file must not stop the log: say so once.
    static bool reported = false;
    QFile file(capture.file);
    const QByteArray bytes = capture.lines.toLocal8Bit();
    if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size())
        return;
    if (!reported) {
        reported = true;
        trace(QStringLiteral("capture file %1 cannot be written: %2").arg(capture.file, file.errorString()));
    }
}
