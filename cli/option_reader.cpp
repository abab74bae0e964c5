/*
 * Gives subcommands their option values and checks whole numbers against a range. A failed check
 * comes back as the error text, and nothing returned means success.
 */
#include "cli/subcommand.h"

OptionReader::OptionReader(const QCommandLineParser &parser, QStringList positional)
    : parser_(parser),
      positional_(std::move(positional))
{
}

bool OptionReader::is_set(const char *name) const { return parser_.isSet(QString::fromLatin1(name)); }

QString OptionReader::value(const char *name) const
{
    QString text = parser_.value(QString::fromLatin1(name));
    // Only one leading mark is taken off.
    if (text.startsWith(kNegativeMark))
        text.remove(0, 1);
    return text;
}

std::optional<QString> OptionReader::whole(const char *name, long long low, long long high, int &out) const
{
    // An absent option is no error and leaves out as it was, so the caller's default survives.
    if (!is_set(name))
        return std::nullopt;
    const QString text = value(name);
    const auto number = parse_whole(text);
    if (!number || *number < low || *number > high)
        return QStringLiteral("--%1 must be a whole number from %2 to %3, not \"%4\"")
            .arg(QLatin1String(name))
            .arg(low)
            .arg(high)
            .arg(text);
    out = int(*number);
    return std::nullopt;
}

std::optional<long long> parse_whole(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    long long value = 0;
    // "0x10" gives 16, while "010" gives 10, as the base is fixed. A bare "0x" falls to the
    // decimal branch and fails there.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && t.size() > 2)
        value = t.mid(2).toLongLong(&ok, 16);
    else if (!t.isEmpty() && (t[0].isDigit() || t[0] == QLatin1Char('-')))
        value = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}
