/*
 * Builds the sensor's short replies byte by byte, each ending in the one-byte sum of what precedes
 * it, and can spoil such an ending afterwards. The builders share no state and know nothing of
 * faults, so a frame has to be complete before apply_trailer_faults() gets it.
 */
#include "sim/sensor_frames.h"

#include "protocols/byte_fields.h"
#include "protocols/checksum.h"

namespace sim {

namespace {

// The sum is taken before the append, so it covers the bytes so far: FF 03 E8 adds up to 1EA, kept
// as EA.
void append_sum(QByteArray &frame) { frame.append(char(byte_sum(frame))); }

}  // namespace

QByteArray one_channel_frame(uint16_t distance)
{
    QByteArray frame(1, char(0xFF));
    append_be16(frame, distance);
    append_sum(frame);
    return frame;
}

QByteArray four_channel_frame(const std::array<uint16_t, 4> &distances)
{
    QByteArray frame(1, char(0xFF));
    for (uint16_t d : distances)
        append_be16(frame, d);
    append_sum(frame);
    return frame;
}

QByteArray orvek_reply(uint8_t address, uint16_t distance)
{
    QByteArray frame;
    frame.append(char(0x55));
    frame.append(char(0xAA));
    frame.append(char(address));
    frame.append(char(0x01));
    append_be16(frame, distance);
    append_sum(frame);
    return frame;
}

QByteArray switch_acknowledgement(uint8_t command, uint8_t b2, uint8_t b3, uint8_t status)
{
    QByteArray frame;
    frame.append(char(0xFB));
    frame.append(char(command | 0x80));
    frame.append(char(b2));
    frame.append(char(b3));
    frame.append(char(status));
    append_sum(frame);
    return frame;
}

void apply_trailer_faults(QByteArray &frame, Trailer trailer, const Options &options)
{
    const int n = frame.size();
    if (trailer == Trailer::Crc && n >= 2) {
        if (options.crc_high_first) {
            const char low = frame[n - 2];
            frame[n - 2] = frame[n - 1];
            frame[n - 1] = low;
        }
        // After a swap this spoils the high byte, otherwise the low one.
        if (options.corrupt_checksum)
            frame[n - 2] = char(uint8_t(frame[n - 2]) ^ 0x5A);
    } else if (trailer == Trailer::Sum && n >= 1 && options.corrupt_checksum) {
        // Adding 1 always changes the byte, with FF wrapping to 00.
        frame[n - 1] = char(uint8_t(frame[n - 1]) + 1);
    }
}

}  // namespace sim
