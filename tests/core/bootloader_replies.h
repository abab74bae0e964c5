#pragma once
// Sensor-side bootloader replies for the upgrade tests, built here with a CRC of their
// own so that the code under test is not checked against itself.
#include <QByteArray>
#include <cstdint>

namespace replies {

// CRC-16/MODBUS, bit by bit.
inline uint16_t reference_crc(const QByteArray &bytes)
{
    uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

inline QByteArray with_crc(QByteArray bytes)
{
    const uint16_t crc = reference_crc(bytes);
    bytes.append(char(crc & 0xFF));
    bytes.append(char(crc >> 8));
    return bytes;
}

inline QByteArray packet(uint8_t code, const QByteArray &fields, uint8_t address = 1)
{
    QByteArray bytes;
    const int length = 9 + fields.size();
    bytes.append(char(0xAD));
    bytes.append(char(0xDA));
    bytes.append(char(length >> 8));
    bytes.append(char(length & 0xFF));
    bytes.append(char(address));
    bytes.append(char(0x01));
    bytes.append(char(code));
    bytes.append(fields);
    return with_crc(bytes);
}

inline QByteArray be16(int value)
{
    QByteArray bytes;
    bytes.append(char((value >> 8) & 0xFF));
    bytes.append(char(value & 0xFF));
    return bytes;
}

// 0x81: sensor status at byte 11; 14 bytes.
inline QByteArray handshake(int status) { return packet(0x81, be16(1) + be16(0) + QByteArray(1, char(status))); }

// 0x82: packet number at bytes 9-10, status at byte 13; 16 bytes.
inline QByteArray data(int number, int total, int status)
{
    return packet(0x82, be16(1) + be16(number) + be16(total) + QByteArray(1, char(status)));
}

// 0x84: the version text sits from offset 23 to 11 bytes before the end; 34 + n bytes.
inline QByteArray version(const QByteArray &text)
{
    return packet(0x84, QByteArray(16, '\x11') + text + QByteArray(9, '\x22'));
}

// 0x85 and 0x86 are 11 bytes: too short for a frame of their own (the search needs 12),
// so they arrive here behind one stray byte.
inline QByteArray speed_by_index(int index) { return QByteArray(1, '\x00') + packet(0x85, be16(index)); }
inline QByteArray speed_by_value(int hundreds) { return QByteArray(1, '\x00') + packet(0x86, be16(hundreds)); }

}  // namespace replies
