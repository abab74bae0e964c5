#pragma once
#include <QByteArray>
#include <cstdint>

// CRC-16/MODBUS: reflected polynomial 0x8005, initial value 0xFFFF, no final XOR.
// On the wire it always follows the bytes it covers, low byte first.
uint16_t crc16_modbus(const char *data, int size);
inline uint16_t crc16_modbus(const QByteArray &data) { return crc16_modbus(data.constData(), data.size()); }

// Appends the CRC of everything before it, low byte first.
void append_crc16(QByteArray &frame);

// True when the last two bytes are the CRC (low byte first) of the bytes before them.
bool crc16_trailer_ok(const char *data, int size);
inline bool crc16_trailer_ok(const QByteArray &frame) { return crc16_trailer_ok(frame.constData(), frame.size()); }

// Low 8 bits of the arithmetic sum of the bytes.
uint8_t byte_sum(const char *data, int size);
inline uint8_t byte_sum(const QByteArray &data) { return byte_sum(data.constData(), data.size()); }
