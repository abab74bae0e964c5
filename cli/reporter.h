#pragma once
#include "cli/outcome.h"
#include "cli/port_job.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QStringList>
#include <QVector>
#include <cstdio>
#include <optional>

// Where the results and the progress of every port go:
//   results (CSV lines, values) on standard output, prefixed with the port when there
//   are several, below the subcommand's header line if it has one; errors on standard
//   error, one plain line each;
//   progress as one bar per port on standard error when it is a terminal;
//   with --json, one JSON object per event on standard output instead of all that;
//   with --trace, every byte both ways on standard error as the window's log lines.
// Every write is checked: once standard output fails, nothing more goes there and
// results_lost() says why (the runner then ends the work, and each port's ending says it
// on standard error).
class Reporter {
public:
    enum class Style { plain, bars, json };
    Reporter(const QStringList &ports, Style style, std::FILE *out = stdout, std::FILE *err = stderr);

    // bars when standard error is a terminal, unless JSON or quiet was asked for.
    static Style style_for(bool json, int verbosity);
    // -1 quiet: no summary table; 1 verbose: every port's ending, also when ok.
    void set_verbosity(int verbosity) { verbosity_ = verbosity; }
    // The line above the first result on standard output (plain and bars only).
    void set_output_header(const QString &header) { header_ = header; }

    void started(int port);
    void progress(int port, const JobProgress &p);
    void output(int port, const QString &line);
    void event(int port, const QJsonObject &fields);
    void warning(int port, const QString &text);
    // Bytes on the line; `time` on the link clock, `reference` when the port opened.
    void traffic(int port, double time, double reference, const QByteArray &bytes, bool sent);
    void finished(int port, Outcome outcome, const QString &message);
    // The summary table (bars or several ports) and the final JSON event.
    void summary(ExitCode code);
    // A call refused as bad usage before anything ran: `line` on standard error, and with
    // --json a final summary event with the exit code and `reason`.
    void refused(const QString &line, const QString &reason);

    // Why the results did not all reach standard output; none while they did.
    struct ResultsLost {
        bool interrupted = false;  // given up on an interrupt while the write was stuck
        QString why;               // one plain line, without the program's name
    };
    const std::optional<ResultsLost> &results_lost() const { return results_lost_; }

    // Prints `text` (a help text, a list) on standard output as one checked write: 0, or
    // the code of a result not written (6) after saying why on standard error.
    static int print_text(const QString &text);

    // One progress line for a terminal `columns` wide (0: unknown). The percentage always
    // shows: a long port name is shortened first, then the fields after the percentage
    // go, then the name shortens further, then the bar narrows and goes.
    static QString bar_line(const QString &port, const JobProgress &p, double elapsed_s, int columns);

private:
    struct PortState {
        QString name;
        JobProgress last;
        QElapsedTimer since_start;
        bool done = false;
        Outcome outcome = Outcome::ok;
        QString message;
        double seconds = 0.0;
    };
    void put(std::FILE *to, const QByteArray &bytes);
    void write_line(std::FILE *to, const QString &line);
    void write_json(int port, QJsonObject fields);
    // The final event of the call; a failure to write it is said on standard error.
    void write_last_json(const QJsonObject &fields);
    void write_error(const QString &line);
    void draw_bars(bool force);
    void clear_bars();

    QVector<PortState> ports_;
    Style style_;
    std::FILE *out_;
    std::FILE *err_;
    int verbosity_ = 0;
    QString header_;
    bool header_written_ = false;
    std::optional<ResultsLost> results_lost_;
    bool errors_lost_ = false;  // standard error failed: nowhere left to say anything
    int bar_lines_ = 0;         // lines of bars on the terminal now
    QElapsedTimer since_draw_;
};
