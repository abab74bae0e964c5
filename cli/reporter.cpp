#include "cli/reporter.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

void write_line(std::FILE *to, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fputc('\n', to);
    std::fflush(to);
}

QString minutes_seconds(double seconds)
{
    const int s = int(seconds + 0.5);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString rate_text(double bytes_per_s)
{
    if (bytes_per_s >= 1024.0)
        return QStringLiteral("%1 KiB/s").arg(bytes_per_s / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 B/s").arg(bytes_per_s, 0, 'f', 0);
}

// Columns of the terminal `to` writes to; 0 when unknown. A bar line must not wrap, or
// moving the cursor up over the bars would miss.
int columns(std::FILE *to)
{
    winsize size{};
    return ioctl(fileno(to), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// Code 6 covers two outcomes; the job's message tells which.
QString outcome(ExitCode code, const QString &message)
{
    switch (code) {
    case ExitCode::ok: return QStringLiteral("ok");
    case ExitCode::usage: return QStringLiteral("bad usage");
    case ExitCode::port_failed: return QStringLiteral("port failed");
    case ExitCode::no_reply: return QStringLiteral("no reply");
    case ExitCode::sensor_error: return QStringLiteral("sensor error");
    case ExitCode::interrupted:
        return message.startsWith(QLatin1String("interrupted")) || message.contains(QLatin1String("port was lost"))
                   ? QStringLiteral("interrupted")
                   : QStringLiteral("mismatch");
    }
    return QString();
}

}  // namespace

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

Reporter::Style Reporter::style_for(bool json)
{
    if (json)
        return Style::json;
    return isatty(STDERR_FILENO) ? Style::bars : Style::plain;
}

void Reporter::started(int port)
{
    ports_[port].since_start.start();
    if (style_ == Style::json)
        write_json(port, {{QStringLiteral("event"), QStringLiteral("start")}});
}

QString Reporter::bar_line(const QString &port, const JobProgress &p, double elapsed_s, int width)
{
    const int percent = p.percent >= 0 ? p.percent : (p.total > 0 ? int(qint64(p.done) * 100 / p.total) : 0);
    const int filled = qBound(0, percent * width / 100, width);
    QString line = QStringLiteral("%1 [%2%3] %4%")
                       .arg(QFileInfo(port).fileName().leftJustified(10), QString(filled, QLatin1Char('#')),
                            QString(width - filled, QLatin1Char('.')))
                       .arg(percent, 3);
    if (p.total > 0)
        line += QStringLiteral("  %1/%2").arg(p.done).arg(p.total);
    if (p.bytes_done > 0 && elapsed_s > 0.0) {
        const double rate = p.bytes_done / elapsed_s;
        line += QStringLiteral("  ") + rate_text(rate);
        if (p.bytes_total > p.bytes_done && rate > 0.0)
            line += QStringLiteral("  %1 left").arg(minutes_seconds((p.bytes_total - p.bytes_done) / rate));
    }
    if (!p.stage.isEmpty())
        line += QStringLiteral("  ") + p.stage;
    return line;
}

void Reporter::progress(int port, const JobProgress &p)
{
    ports_[port].last = p;
    if (style_ == Style::json) {
        QJsonObject fields{{QStringLiteral("event"), QStringLiteral("progress")},
                           {QStringLiteral("done"), p.done},
                           {QStringLiteral("total"), p.total},
                           {QStringLiteral("stage"), p.stage}};
        if (p.percent >= 0)
            fields.insert(QStringLiteral("percent"), p.percent);
        write_json(port, fields);
    } else if (style_ == Style::bars) {
        draw_bars(false);
    }
}

void Reporter::output(int port, const QString &line)
{
    if (style_ == Style::json)
        return;  // jobs give the same as an event
    clear_bars();
    write_line(out_, ports_.size() > 1 ? ports_[port].name + QLatin1Char(',') + line : line);
    draw_bars(true);
}

void Reporter::event(int port, const QJsonObject &fields)
{
    if (style_ == Style::json)
        write_json(port, fields);
}

void Reporter::finished(int port, ExitCode code, const QString &message)
{
    PortState &state = ports_[port];
    state.done = true;
    state.code = code;
    state.message = message;
    state.seconds = state.since_start.isValid() ? state.since_start.elapsed() / 1000.0 : 0.0;
    if (style_ == Style::json) {
        write_json(port,
                   {{QStringLiteral("event"), QStringLiteral("done")},
                    {QStringLiteral("exit_code"), exit_value(code)},
                    {QStringLiteral("outcome"), outcome(code, message)},
                    {QStringLiteral("message"), message},
                    {QStringLiteral("seconds"), state.seconds}});
        return;
    }
    clear_bars();
    if (code != ExitCode::ok)
        write_line(err_, QStringLiteral("sensor-cli: %1: %2").arg(state.name, message));
    draw_bars(true);
}

void Reporter::summary()
{
    if (style_ == Style::json) {
        QJsonObject fields{{QStringLiteral("event"), QStringLiteral("summary")}};
        int failed = 0;
        for (const PortState &s : ports_)
            failed += s.code != ExitCode::ok ? 1 : 0;
        fields.insert(QStringLiteral("ports"), ports_.size());
        fields.insert(QStringLiteral("failed"), failed);
        write_json(-1, fields);
        return;
    }
    clear_bars();
    if (style_ != Style::bars && ports_.size() < 2)
        return;
    int name_width = 4;
    for (const PortState &s : ports_)
        name_width = qMax(name_width, s.name.size());
    write_line(err_,
               QStringLiteral("%1  %2  %3  %4")
                   .arg(QStringLiteral("port").leftJustified(name_width), QStringLiteral("result").leftJustified(20),
                        QStringLiteral("time").rightJustified(8), QStringLiteral("detail")));
    for (const PortState &s : ports_)
        write_line(err_,
                   QStringLiteral("%1  %2  %3  %4")
                       .arg(s.name.leftJustified(name_width), outcome(s.code, s.message).leftJustified(20),
                            QStringLiteral("%1 s").arg(s.seconds, 0, 'f', 1).rightJustified(8), s.message));
}

void Reporter::write_json(int port, QJsonObject fields)
{
    if (port >= 0)
        fields.insert(QStringLiteral("port"), ports_[port].name);
    write_line(out_, QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact)));
}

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
        const bool reported = s.last.total > 0 || s.last.percent >= 0 || !s.last.stage.isEmpty();
        if (!s.since_start.isValid() || !reported)
            continue;
        const double elapsed = s.done ? s.seconds : s.since_start.elapsed() / 1000.0;  // a finished bar stands still
        QString line =
            bar_line(s.name, s.last, elapsed, 30) + (s.done ? QStringLiteral("  ") + outcome(s.code, s.message) : QString());
        if (width > 1 && line.size() >= width) {
            const int field_end = line.lastIndexOf(QLatin1String("  "), width - 1);  // whole fields only
            line.truncate(field_end > 0 ? field_end : width - 1);
        }
        text += QStringLiteral("\r\x1b[2K") + line + QLatin1Char('\n');
        ++lines;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), err_);
    std::fflush(err_);
    bar_lines_ = lines;
}

void Reporter::clear_bars()
{
    if (style_ != Style::bars || bar_lines_ == 0)
        return;
    QString text = QStringLiteral("\x1b[%1A").arg(bar_lines_);
    for (int i = 0; i < bar_lines_; ++i)
        text += QStringLiteral("\r\x1b[2K\n");
    text += QStringLiteral("\x1b[%1A").arg(bar_lines_);
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), err_);
    std::fflush(err_);
    bar_lines_ = 0;
}
