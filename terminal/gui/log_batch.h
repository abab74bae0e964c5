#pragma once
#include <QString>
#include <QVector>

class QTextEdit;

// Lines waiting to be shown in one log box and appended to capture files. The log
// slot adds a line per event; the batch is flushed once per event-loop turn, so that
// a flood of events costs one insertion per turn and the window keeps repainting.
class LogBatch {
public:
    explicit LogBatch(QTextEdit *box) : box_(box) {}

    // `line` without line end; `capture_file` empty when the line is not captured.
    void add(const QString &line, const QString &capture_file);
    void flush();
    bool empty() const { return shown_.isEmpty() && captured_.isEmpty(); }

private:
    struct Capture {
        QString file;
        QString lines;
    };
    static void append_to_file(const Capture &capture);

    QTextEdit *box_;
    QString shown_;
    QVector<Capture> captured_;
};
