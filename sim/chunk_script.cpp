/*
 * Turns a script text into timed byte chunks. parse_script() splits it at semicolons, reads a time
 * and hex text from each item with the help of parse_hex_bytes(), and sorts the chunks by time.
 * The first bad item ends the parse with no chunks at all; blank items are skipped, so an empty
 * text gives an empty list, not a failure.
 */
#include "sim/chunk_script.h"

#include <QStringList>

#include <algorithm>

namespace sim {

std::optional<QByteArray> parse_hex_bytes(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    if (digits.size() % 2 != 0)
        return std::nullopt;
    // QByteArray::fromHex() silently skips characters that are not hex, so they have to be refused
    // beforehand.
    for (const QChar c : digits) {
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    }
    return QByteArray::fromHex(digits.toLatin1());
}

std::optional<std::vector<ScriptChunk>> parse_script(const QString &text, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    std::vector<ScriptChunk> chunks;
    const QStringList items = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &raw : items) {
        const QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        const int colon = item.indexOf(QLatin1Char(':'));
        // Covers both a missing colon (-1) and a missing time (0).
        if (colon <= 0)
            return fail(QStringLiteral("script item \"%1\" is not TIME:HEX").arg(item));
        bool ok = false;
        const int at = item.left(colon).trimmed().toInt(&ok);
        if (!ok || at < 0)
            return fail(QStringLiteral("bad time in script item \"%1\"").arg(item));
        const auto bytes = parse_hex_bytes(item.mid(colon + 1));
        if (!bytes || bytes->isEmpty())
            return fail(QStringLiteral("bad hex bytes in script item \"%1\"").arg(item));
        chunks.push_back({at, *bytes});
    }
    std::stable_sort(chunks.begin(), chunks.end(),
                     [](const ScriptChunk &a, const ScriptChunk &b) { return a.at_ms < b.at_ms; });
    return chunks;
}

}  // namespace sim
