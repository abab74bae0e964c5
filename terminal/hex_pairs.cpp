/*
 * Turns typed text into the bytes to transmit and compares received frames with a typed reply.
 * Both directions share the same hexadecimal and GB18030 conversions, so equal text gives equal
 * bytes. A checksum is added only when sending; an expected reply must spell out its own.
 */
#include "terminal/hex_pairs.h"

#include "protocols/checksum.h"
#include "terminal/gb18030.h"
#include "terminal/trace.h"

namespace {

int hex_value(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// One or two hexadecimal digits with blanks around them.
std::optional<uint8_t> read_piece(const QString &piece)
{
    const QString digits = piece.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        const int v = hex_value(c);
        if (v < 0)
            return std::nullopt;
        // "1F" gives 1, then 1 * 16 + 15 = 31. Callers pass at most two characters, so the value
        // never exceeds 255 and the cast below loses nothing.
        value = value * 16 + v;
    }
    return uint8_t(value);
}

}  // namespace

QByteArray hex_pairs(const QString &text, int *invalid_pieces)
{
    QByteArray bytes;
    int invalid = 0;
    QString rest = text.trimmed();
    while (!rest.isEmpty()) {
        const auto byte = read_piece(rest.left(2));
        // Trimming after each piece realigns the pairs: "1 23" is read as "1 " and "23", giving 01
        // 23. Each pass takes at least one character, so the loop ends.
        rest = rest.mid(2).trimmed();
        if (byte) {
            bytes.append(char(*byte));
        } else {
            ++invalid;
            trace(QString::fromUtf8(u8"请输入16进制值"));
        }
    }
    if (invalid_pieces)
        *invalid_pieces = invalid;
    return bytes;
}

std::optional<VerifyType> verify_type_from_text(const QString &text)
{
    if (text == QLatin1String("ADD8"))
        return VerifyType::Add8;
    if (text == QLatin1String("ModbusCRC16"))
        return VerifyType::ModbusCrc16;
    return std::nullopt;
}

QByteArray with_checksum(const QByteArray &bytes, VerifyType type)
{
    QByteArray out = bytes;
    // The sum is taken before the append, so it covers the data alone: 01 03 00 64 gets 68.
    if (type == VerifyType::Add8)
        out.append(char(byte_sum(out)));
    else
        append_crc16(out);
    return out;
}

std::optional<QByteArray> uart_ana_send(const AssistantSend &send)
{
    trace(send.text);
    if (send.text.isEmpty())
        return std::nullopt;
    const QByteArray bytes = send.hex_send ? hex_pairs(send.text) : gb18030_encode(send.text);
    // The checksum covers only the bytes that were kept, not the pieces hex_pairs rejected.
    return send.add_verify ? with_checksum(bytes, send.verify) : bytes;
}

QByteArray expected_reply(const QString &text, bool hex_rx) { return hex_rx ? hex_pairs(text) : gb18030_encode(text); }

bool get_same_stop(const QByteArray &frame, const QString &expected_text, bool hex_rx, bool stop_when_received)
{
    if (!stop_when_received)
        return false;
    return frame == expected_reply(expected_text, hex_rx);
}
