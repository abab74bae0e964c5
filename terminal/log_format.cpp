/*
 * Builds the text pieces of the traffic log: time stamps, byte dumps and capture file names. The
 * functions keep no state and depend only on their arguments.
 */
#include "terminal/log_format.h"

#include <cmath>

QString log_stamp(double time, double reference, const QString &direction)
{
    // Whole milliseconds of the offset, with remainders kept non-negative.
    const double d = (time - reference) * 1000.0;
    // Unlike std::fmod, the result takes no minus sign from the value: -500 with m = 60000 gives
    // 59500.
    auto floor_mod = [](double value, double m) { return value - m * std::floor(value / m); };
    const qint64 hours = qint64(std::trunc(d / 3600000.0));
    const double in_hour = floor_mod(d, 3600000.0);
    const int minutes = int(in_hour / 60000.0);
    const double in_minute = floor_mod(in_hour, 60000.0);
    const int seconds = int(in_minute / 1000.0);
    const int millis = int(floor_mod(in_minute, 1000.0));
    return QStringLiteral("[%1.%2.%3.%4] %5: ")
        .arg(hours, 3, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(millis, 3, 10, QLatin1Char('0'))
        .arg(direction);
}

QString hex_text(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text(bytes.size() * 3, QLatin1Char(' '));
    QChar *out = text.data();
    for (const char c : bytes) {
        // A plain char may be negative, which would index outside the digits table.
        const auto b = uint8_t(c);
        *out++ = QLatin1Char(digits[b >> 4]);
        *out++ = QLatin1Char(digits[b & 0xF]);
        // Steps over the blank already filled in.
        ++out;
    }
    return text;
}

QString capture_file_name(const QString &prefix, const QDateTime &when)
{
    // The stamp has whole seconds, so one prefix gives the same name twice within a second.
    return QStringLiteral("./save/%1_%2.txt").arg(prefix, when.toString(QStringLiteral("yyyyMMddHHmmss")));
}
