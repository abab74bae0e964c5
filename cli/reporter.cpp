/*
 * Turns what the jobs report into text for people or JSON lines for programs. Results go to
 * standard output, while messages, traffic and progress bars go to standard error. The port index
 * given to each call picks the entry in ports_ that holds that port's latest progress and its
 * ending. Bars are redrawn in place, so other text must first clear them and may then draw them
 * again, with bar_lines_ recording how many stand on the screen. Writes go through put(), which
 * gives up a stream after its first failure and remembers why results were lost.
 */
#include "cli/reporter.h"

#include "platform/console.h"
#include "terminal/log_format.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <climits>

namespace {

constexpr int kBarWidth = 30;
constexpr int kNarrowestBar = 10;
constexpr int kNameWidth = 10;
constexpr int kShortestName = 6;

// What standard output's failure was, in the words of the error lines.
Reporter::ResultsLost lost_results(const platform::BlockingWrite &write)
{
    // The flag in the result tells an interrupted write from a failed one.
    if (write.status == platform::BlockingWrite::Status::interrupted)
        return {true, QStringLiteral("interrupted while writing to standard output")};
    return {false, QStringLiteral("cannot write to standard output: %1").arg(write.error.toLower())};
}

// Rounds to the nearest second: 89.6 becomes "1:30". Minutes are not carried into hours, so 3700 s
// reads "61:40".
QString minutes_seconds(double seconds)
{
    const int s = int(seconds + 0.5);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The unit changes at 1024 bytes: 1536 gives "1.5 KiB/s", 512 gives "512 B/s".
QString rate_text(double bytes_per_s)
{
    if (bytes_per_s >= 1024.0)
        return QStringLiteral("%1 KiB/s").arg(bytes_per_s / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 B/s").arg(bytes_per_s, 0, 'f', 0);
}

// Columns of the terminal `to` writes to; 0 when unknown. A bar line must not wrap, or
// moving the cursor up over the bars would miss.
int columns(std::FILE *to) { return platform::terminal_columns(to); }

// `name` in `width` columns: padded, or shortened at the front, where device names
// agree ("…USB0").
QString fitted_name(const QString &name, int width)
{
    if (name.size() <= width)
        return name.leftJustified(width);
    // The ellipsis takes one of the columns, so `width` must be at least 1. "ttyUSB0" in 5 columns
    // keeps its last 4 characters.
    return QStringLiteral("…") + name.right(width - 1);
}

}  // namespace

// The order of `ports` fixes the index by which the other methods name a port.
Reporter::Reporter(const QStringList &ports, Style style, std::FILE *out, std::FILE *err)
    : style_(style),
      out_(out),
      err_(err)
{
    for (const QString &name : ports) {
        PortState state;
        state.name = name;
        ports_ << state;
    }
    since_draw_.start();
}

// JSON wins over verbosity. Bars need a terminal on standard error, where they are drawn, and a
// verbosity that is not negative.
Reporter::Style Reporter::style_for(bool json, int verbosity)
{
    if (json)
        return Style::json;
    return verbosity >= 0 && platform::ansi_terminal(stderr) ? Style::bars : Style::plain;
}

// The running timer also marks the port as started: draw_bars() skips ports whose timer is not
// valid.
void Reporter::started(int port)
{
    ports_[port].since_start.start();
    if (style_ == Style::json)
        write_json(port, {{QStringLiteral("event"), QStringLiteral("start")}});
}

// Builds one bar line that fits the terminal. It composes the full line, then gives up parts in
// turn until it fits: long names down to 10 columns, the trailing fields from the last, the name
// down to 6, the bar down to 10 cells, the bar altogether, and finally the name down to 1.
QString Reporter::bar_line(const QString &port, const JobProgress &p, double elapsed_s, int columns)
{
    // A percentage given by the job wins over the one computed here. The product is taken in 64
    // bits because done * 100 can overflow an int; an unknown total shows as 0.
    const int percent = p.percent >= 0 ? p.percent : (p.total > 0 ? int(qint64(p.done) * 100 / p.total) : 0);
    // The fields after the percentage; the last gives way first.
    QStringList tail;
    if (p.total > 0)
        tail << QStringLiteral("%1/%2").arg(p.done).arg(p.total);
    // Both guards matter, as the rate divides by the time and the time left by the rate. 1024 of
    // 3072 bytes in 2 s gives "512 B/s" and "0:04 left".
    if (p.bytes_done > 0 && elapsed_s > 0.0) {
        const double rate = p.bytes_done / elapsed_s;
        tail << rate_text(rate);
        if (p.bytes_total > p.bytes_done && rate > 0.0)
            tail << QStringLiteral("%1 left").arg(minutes_seconds((p.bytes_total - p.bytes_done) / rate));
    }
    if (!p.stage.isEmpty())
        tail << p.stage;

    // Only the last part of a device path is shown: "/dev/ttyUSB0" becomes "ttyUSB0".
    const QString name = QFileInfo(port).fileName();
    int name_width = qMax(kNameWidth, int(name.size()));
    int bar_width = kBarWidth;
    const auto compose = [&] {
        QString line = fitted_name(name, name_width) + QLatin1Char(' ');
        if (bar_width > 0) {
            // Bounded so that a percentage above 100 cannot make the count of dots negative. 50
            // percent of 30 cells fills 15.
            const int filled = qBound(0, percent * bar_width / 100, bar_width);
            line += QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(bar_width - filled, QLatin1Char('.'))
                + QStringLiteral("] ");
        }
        line += QStringLiteral("%1%").arg(percent, 3);
        for (const QString &field : tail)
            line += QStringLiteral("  ") + field;
        return line;
    };
    // One column stays free, so the line never fills the last cell and wraps. An unknown width, 0,
    // means no limit.
    const int limit = columns > 1 ? columns - 1 : INT_MAX;
    QString line = compose();
    // Takes off just the excess, but not below `shortest`, and composes again so the next step
    // sees the new length.
    const auto shorten_name = [&](int shortest) {
        if (line.size() > limit && name_width > shortest) {
            name_width = qMax(shortest, name_width - (int(line.size()) - limit));
            line = compose();
        }
    };
    shorten_name(kNameWidth);
    while (line.size() > limit && !tail.isEmpty()) {
        tail.removeLast();
        line = compose();
    }
    shorten_name(kShortestName);
    if (line.size() > limit) {
        // Being 8 columns over cuts the bar from 30 to 22 cells. Being 25 over would leave 5, so
        // it stops at 10 and the next step drops the bar.
        bar_width = qMax(kNarrowestBar, bar_width - (int(line.size()) - limit));
        line = compose();
    }
    if (line.size() > limit) {
        bar_width = 0;
        line = compose();
    }
    shorten_name(1);
    return line;
}

void Reporter::progress(int port, const JobProgress &p)
{
    // Kept in every style, though only the bars read it back.
    ports_[port].last = p;
    if (style_ == Style::json) {
        QJsonObject fields{{QStringLiteral("event"), QStringLiteral("progress")},
                           {QStringLiteral("done"), p.done},
                           {QStringLiteral("total"), p.total},
                           {QStringLiteral("stage"), p.stage}};
        // Unknown values are left out instead of being sent as -1 or 0.
        if (p.percent >= 0)
            fields.insert(QStringLiteral("percent"), p.percent);
        if (p.bytes_total > 0) {
            fields.insert(QStringLiteral("bytes_done"), double(p.bytes_done));
            fields.insert(QStringLiteral("bytes_total"), double(p.bytes_total));
        }
        write_json(port, fields);
    } else if (style_ == Style::bars) {
        draw_bars(false);
    }
}

void Reporter::output(int port, const QString &line)
{
    if (style_ == Style::json)
        return;  // jobs give the same as an event
    // Both streams may share one terminal, so the bars have to go before a result line is written.
    clear_bars();
    // The header waits for the first line, so a run without results prints none. The flag is
    // shared by the ports, which gives one header however many there are.
    if (!header_written_ && !header_.isEmpty())
        write_line(out_, header_);
    header_written_ = true;
    write_line(out_, ports_.size() > 1 ? ports_[port].name + QLatin1Char(',') + line : line);
    draw_bars(true);
}

void Reporter::event(int port, const QJsonObject &fields)
{
    if (style_ == Style::json)
        write_json(port, fields);
}

void Reporter::warning(int port, const QString &text)
{
    if (style_ == Style::json)
        return write_json(port,
                          {{QStringLiteral("event"), QStringLiteral("warning")}, {QStringLiteral("message"), text}});
    write_error(QStringLiteral("sensor-cli: %1: warning: %2").arg(ports_[port].name, text));
}

// Goes to standard error in every style, which keeps the bytes out of the CSV or JSON results.
void Reporter::traffic(int port, double time, double reference, const QByteArray &bytes, bool sent)
{
    if (bytes.isEmpty())
        return;  // a cycle that had nothing to send
    const QString line =
        log_stamp(time, reference, sent ? QStringLiteral("TX") : QStringLiteral("RX")) + hex_text(bytes);
    write_error(ports_.size() > 1 ? ports_[port].name + QStringLiteral(": ") + line : line);
}

void Reporter::finished(int port, Outcome outcome, const QString &message)
{
    PortState &state = ports_[port];
    state.done = true;
    state.outcome = outcome;
    state.message = message;
    // A port that ended without starting has no valid timer and gets 0 s.
    state.seconds = state.since_start.isValid() ? state.since_start.elapsed() / 1000.0 : 0.0;
    if (style_ == Style::json) {
        write_json(port,
                   {{QStringLiteral("event"), QStringLiteral("result")},
                    {QStringLiteral("exit_code"), exit_value(outcome_exit_code(outcome))},
                    {QStringLiteral("outcome"), outcome_name(outcome)},
                    {QStringLiteral("message"), message},
                    {QStringLiteral("seconds"), state.seconds}});
        // Without standard output, standard error still says how the port ended.
        if (!results_lost_)
            return;
    }
    // A job's own failure comes before lost results, so its message is the one shown. A job that
    // succeeded but whose results could not be written is reported with the reason for the loss.
    // In JSON style this point is reached only after such a loss.
    if (outcome != Outcome::ok)
        write_error(QStringLiteral("sensor-cli: %1: %2").arg(state.name, message));
    else if (results_lost_)
        write_error(QStringLiteral("sensor-cli: %1: %2").arg(state.name, results_lost_->why));
    else if (verbosity_ > 0)
        write_error(QStringLiteral("sensor-cli: %1: ok: %2").arg(state.name, message));
    else
        draw_bars(true);
}

void Reporter::summary(ExitCode code)
{
    if (style_ == Style::json) {
        int failed = 0;
        for (const PortState &s : ports_)
            failed += s.outcome != Outcome::ok ? 1 : 0;
        write_last_json({{QStringLiteral("event"), QStringLiteral("summary")},
                         {QStringLiteral("ports"), ports_.size()},
                         {QStringLiteral("failed"), failed},
                         {QStringLiteral("exit_code"), exit_value(code)}});
        return;
    }
    // The table takes the place of the bars. It is left out when verbosity is negative, and in
    // plain style when there is only one port.
    clear_bars();
    if (verbosity_ < 0 || (style_ != Style::bars && ports_.size() < 2))
        return;
    // Starts at 4, the length of the heading "port", so short names still line up under it.
    int name_width = 4;
    for (const PortState &s : ports_)
        name_width = qMax(name_width, int(s.name.size()));
    write_line(err_,
               QStringLiteral("%1  %2  %3  %4")
                   .arg(QStringLiteral("port").leftJustified(name_width), QStringLiteral("result").leftJustified(20),
                        QStringLiteral("time").rightJustified(8), QStringLiteral("detail")));
    for (const PortState &s : ports_)
        write_line(err_,
                   QStringLiteral("%1  %2  %3  %4")
                       .arg(s.name.leftJustified(name_width), outcome_name(s.outcome).leftJustified(20),
                            QStringLiteral("%1 s").arg(s.seconds, 0, 'f', 1).rightJustified(8), s.message));
}

// For a command line turned down before any job exists. The JSON summary has the same count fields
// as a normal one, plus the outcome and reason, so a consumer still gets its closing event.
void Reporter::refused(const QString &line, const QString &reason)
{
    write_error(line);
    if (style_ != Style::json)
        return;
    // Nothing ran: no port, none failed.
    write_last_json({{QStringLiteral("event"), QStringLiteral("summary")},
                     {QStringLiteral("ports"), 0},
                     {QStringLiteral("failed"), 0},
                     {QStringLiteral("exit_code"), exit_value(ExitCode::usage)},
                     {QStringLiteral("outcome"), outcome_name(Outcome::usage)},
                     {QStringLiteral("message"), reason}});
}

// Needs no Reporter, so commands that open no port can print with it. A newline is added only if
// the text lacks one, and a failed write becomes a nonzero exit code.
int Reporter::print_text(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    const platform::BlockingWrite write = platform::write_all(stdout, bytes);
    if (write.written())
        return 0;
    platform::write_all(stderr, QStringLiteral("sensor-cli: %1\n").arg(lost_results(write).why).toUtf8());
    return exit_value(ExitCode::interrupted);
}

// The two streams fail separately: losing standard output leaves standard error free to say so.
// After a failure later writes to that stream are skipped, so results_lost_ keeps the first
// reason.
void Reporter::put(std::FILE *to, const QByteArray &bytes)
{
    const bool results = to == out_;
    if (results ? results_lost_.has_value() : errors_lost_)
        return;
    const platform::BlockingWrite write = platform::write_all(to, bytes);
    if (write.written())
        return;
    if (results)
        results_lost_ = lost_results(write);
    else
        errors_lost_ = true;
}

void Reporter::write_line(std::FILE *to, const QString &line) { put(to, line.toUtf8() + '\n'); }

// A negative port means the event belongs to the whole run and gets no "port" field. The compact
// form has no line breaks, which keeps one object to a line.
void Reporter::write_json(int port, QJsonObject fields)
{
    if (port >= 0)
        fields.insert(QStringLiteral("port"), ports_[port].name);
    write_line(out_, QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)));
}

// Compares the state before and after the write, so only a loss caused by this very event is
// reported here.
void Reporter::write_last_json(const QJsonObject &fields)
{
    const bool lost_before = results_lost_.has_value();
    write_json(-1, fields);
    // No port is left to say it.
    if (!lost_before && results_lost_)
        write_error(QStringLiteral("sensor-cli: %1").arg(results_lost_->why));
}

// The bars are removed first, because text written below them would spoil the count of lines to
// move up. The redraw is forced, since waiting for the interval would leave them missing.
void Reporter::write_error(const QString &line)
{
    clear_bars();
    write_line(err_, line);
    draw_bars(true);
}

// Redraws the whole block over the old one. Between calls the cursor rests on the line below the
// last bar, so moving up bar_lines_ lines reaches the first.
void Reporter::draw_bars(bool force)
{
    if (style_ != Style::bars)
        return;
    // A redraw at most every 100 ms: a fast job must not flood the terminal.
    if (!force && bar_lines_ > 0 && since_draw_.elapsed() < 100)
        return;
    since_draw_.restart();
    QString text;
    if (bar_lines_ > 0)
        text += QStringLiteral("\x1b[%1A").arg(bar_lines_);
    int lines = 0;
    const int width = columns(err_);
    for (const PortState &s : ports_) {
        // A port that has started but not yet reported progress gets no bar, so jobs that never
        // report any leave the terminal alone.
        const bool reported = s.last.total > 0 || s.last.percent >= 0 || !s.last.stage.isEmpty();
        if (!s.since_start.isValid() || !reported)
            continue;
        const double elapsed = s.done ? s.seconds : s.since_start.elapsed() / 1000.0;  // a finished bar stands still
        JobProgress shown = s.last;
        // A finished bar shows its outcome where the stage stood; the copy leaves the stored
        // progress as it was.
        if (s.done)
            shown.stage = outcome_name(s.outcome);
        text += QStringLiteral("\r\x1b[2K") + bar_line(s.name, shown, elapsed, width) + QLatin1Char('\n');
        ++lines;
    }
    // The bars go out in one write, cursor movement included.
    put(err_, text.toUtf8());
    bar_lines_ = lines;
}

void Reporter::clear_bars()
{
    if (style_ != Style::bars || bar_lines_ == 0)
        return;
    // With two bars this moves up 2 lines, erases both on the way down and moves up 2 again, so
    // the next text starts where the first bar was.
    QString text = QStringLiteral("\x1b[%1A").arg(bar_lines_);
    for (int i = 0; i < bar_lines_; ++i)
        text += QStringLiteral("\r\x1b[2K\n");
    text += QStringLiteral("\x1b[%1A").arg(bar_lines_);
    put(err_, text.toUtf8());
    // Without this reset the next draw would move up over the text written in the meantime.
    bar_lines_ = 0;
}
