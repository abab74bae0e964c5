/*
 * Computes CRC-16/MODBUS a byte at a time through a table built at compile time, appends it to
 * frames and checks it there, and offers a plain byte sum.
 */
#include "protocols/checksum.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> make_crc_table()
{
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i);
        // Bits leave at the low end, so the polynomial 0x8005 appears bit-reversed as 0xA001.
        // Entry 1 comes out as 0xC0C1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        table[size_t(i)] = crc;
    }
    return table;
}

constexpr auto kCrcTable = make_crc_table();

}  // namespace

uint16_t crc16_modbus(const char *data, int size)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < size; ++i)
        crc = uint16_t((crc >> 8) ^ kCrcTable[(crc ^ uint8_t(data[i])) & 0xFF]);
    return crc;
}

void append_crc16(QByteArray &frame)
{
    const uint16_t crc = crc16_modbus(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
}

bool crc16_trailer_ok(const char *data, int size)
{
    // Too short to hold a CRC. Two bytes alone pass only as FF FF, the CRC of no data.
    if (size < 2)
        return false;
    const int n = size - 2;
    const uint16_t got = uint16_t(uint8_t(data[n]) | (uint8_t(data[n + 1]) << 8));
    return crc16_modbus(data, n) == got;
}

uint8_t byte_sum(const char *data, int size)
{
    unsigned sum = 0;
    for (int i = 0; i < size; ++i)
        sum += uint8_t(data[i]);
    // Keeps the low byte: 0xFF + 0x02 = 0x101 gives 0x01.
    return uint8_t(sum);
}
