/*
 * Parses typed text into integers: whole_number does the parsing, and the other readers narrow its
 * result, passing an empty one on.
 */
#include "protocols/number_text.h"

std::optional<qint64> whole_number(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<uint8_t> byte_number(const QString &text)
{
    const auto value = whole_number(text);
    // Checked before the narrowing cast, which would otherwise turn 256 into address 0.
    if (!value || *value < 0 || *value > 0xFF)
        return std::nullopt;
    return uint8_t(*value);
}

std::optional<uint16_t> low16_number(const QString &text)
{
    const auto value = whole_number(text);
    if (!value)
        return std::nullopt;
    // Unsigned first, so the mask works on the two's complement bits.
    return uint16_t(quint64(*value) & 0xFFFF);
}

std::optional<qint64> number_in(const QString &text, qint64 low, qint64 high)
{
    const auto value = whole_number(text);
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return value;
}
