#pragma once
#include <QByteArray>
#include <cstdint>

// Fields of received frames: bytes as unsigned values, 16-bit fields high byte first.
// Callers check the frame's length before reading a field.
inline uint8_t byte_at(const QByteArray &bytes, int i) { return uint8_t(bytes[i]); }

inline uint16_t be16_at(const QByteArray &bytes, int i)
{
    return uint16_t((byte_at(bytes, i) << 8) | byte_at(bytes, i + 1));
}

inline void append_be16(QByteArray &bytes, uint16_t value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}
