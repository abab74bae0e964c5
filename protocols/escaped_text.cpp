/*
 * Renders bytes as printable ASCII, with escapes for everything else.
 */
#include "protocols/escaped_text.h"

QString escaped_text(const QByteArray &bytes)
{
    static const char digits[] = "0123456789abcdef";
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Unsigned, so that bytes from 0x80 up do not turn negative and index outside `digits`.
        const auto b = uint8_t(c);
        switch (b) {
        // Doubled, so that a backslash in the data cannot be taken for the start of an escape.
        case '\\': text += QLatin1String("\\\\"); break;
        case '\t': text += QLatin1String("\\t"); break;
        case '\n': text += QLatin1String("\\n"); break;
        case '\r': text += QLatin1String("\\r"); break;
        default:
            if (b >= 0x20 && b < 0x7F) {
                text += QLatin1Char(char(b));
            } else {
                // Two digits follow in each case: 0x07 becomes \x07.
                text += QLatin1String("\\x");
                text += QLatin1Char(digits[b >> 4]);
                text += QLatin1Char(digits[b & 0xF]);
            }
        }
    }
    return text;
}
