#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Byte building of the serial assistant (tab 3): hexadecimal pairs or GB18030 text,
// an optional checksum, and the expected-reply match that stops periodic sending.

// Reads hexadecimal pairs: after trimming, takes two characters at a time (the last
// one alone if one is left), blanks around the digits ignored, then trims again.
// A piece of one or two hexadecimal digits adds its byte; any other piece (the "x"
// of "0x", a sign, a non-ASCII digit) adds nothing, prints "请输入16进制值" to
// standard output and parsing goes on. `invalid_pieces` receives their number.
// "01 03 00 64" -> 01 03 00 64, "010300" -> 01 03 00, "abc" -> AB 0C, "0x12" -> 12.
QByteArray hex_pairs(const QString &text, int *invalid_pieces = nullptr);

// Checksum types, in the order of the selector's items "ADD8", "ModbusCRC16".
enum class VerifyType { Add8 = 0, ModbusCrc16 = 1 };

// The checksum type of a selector text; nothing for another text.
std::optional<VerifyType> verify_type_from_text(const QString &text);

// Appends the checksum of all bytes: ADD8 one byte (sum modulo 256), ModbusCRC16
// two bytes, low byte first.
QByteArray with_checksum(const QByteArray &bytes, VerifyType type);

// The options of one transmission, read anew for every send.
struct AssistantSend {
    QString text;             // plain text of the send box
    bool hex_send = false;    // "HEX发送"
    bool add_verify = false;  // "末尾加校验"
    VerifyType verify = VerifyType::Add8;
};

// The bytes to send (traced to standard output first). An empty text sends nothing;
// a hexadecimal text without a valid piece sends an empty sequence (or the checksum
// alone), which is still a transmission.
std::optional<QByteArray> uart_ana_send(const AssistantSend &send);

// The expected reply as bytes: hexadecimal pairs when "HEX显示" is ticked, else GB18030.
QByteArray expected_reply(const QString &text, bool hex_rx);

// True when periodic sending must stop: "接收到停止" is ticked and the frame equals
// the expected reply exactly (same length, same bytes; a frame that only contains or
// begins with it does not count).
bool get_same_stop(const QByteArray &frame, const QString &expected_text, bool hex_rx, bool stop_when_received);
