#pragma once
#include "cli/exit_codes.h"
#include "cli/port_job.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QStringList>
#include <QVector>
#include <cstdio>

// Where the results and the progress of every port go:
//   results (CSV lines, values) on standard output, prefixed with the port when there
//   are several; errors on standard error, one plain line each;
//   progress as one bar per port on standard error when it is a terminal;
//   with --json, one JSON object per event on standard output instead of all that.
class Reporter {
public:
    enum class Style { plain, bars, json };
    Reporter(const QStringList &ports, Style style, std::FILE *out = stdout, std::FILE *err = stderr);

    // bars when standard error is a terminal, unless JSON was asked for.
    static Style style_for(bool json);

    void started(int port);
    void progress(int port, const JobProgress &p);
    void output(int port, const QString &line);
    void event(int port, const QJsonObject &fields);
    void finished(int port, ExitCode code, const QString &message);
    // The summary table (bars, or several ports) and a final JSON event.
    void summary();

    // One bar line, for tests: `width` characters of bar.
    static QString bar_line(const QString &port, const JobProgress &p, double elapsed_s, int width);

private:
    struct PortState {
        QString name;
        JobProgress last;
        QElapsedTimer since_start;
        bool done = false;
        ExitCode code = ExitCode::ok;
        QString message;
        double seconds = 0.0;
    };
    void write_json(int port, QJsonObject fields);
    void draw_bars(bool force);
    void clear_bars();

    QVector<PortState> ports_;
    Style style_;
    std::FILE *out_;
    std::FILE *err_;
    int bar_lines_ = 0;  // lines of bars on the terminal now
    QElapsedTimer since_draw_;
};
