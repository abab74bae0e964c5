/*
 * Builds AD DA packets and recognises them in received bytes in three ways: searching past noise,
 * matching a whole frame, and judging a buffer that may still be growing. The three checks end in
 * the same CRC test, but the strict one takes the frame's size where the others take the declared
 * length.
 */
#include "protocols/framed_packet.h"

#include "protocols/checksum.h"

QByteArray build_packet(uint8_t address, uint8_t command, const QByteArray &payload)
{
    // The length counts the whole packet: a two-byte payload gives 9 + 2 = 11, sent as 00 0B.
    const int length = kPacketMinSize + payload.size();
    if (length > 0xFFFF)
        return {};
    QByteArray packet;
    packet.reserve(length);
    packet.append(char(kPacketHeader1));
    packet.append(char(kPacketHeader2));
    append_be16(packet, uint16_t(length));
    packet.append(char(address));
    packet.append(char(kPacketFixed));
    packet.append(char(command));
    packet.append(payload);
    append_crc16(packet);
    return packet;
}

namespace {

bool header_at(const QByteArray &frame, int i)
{
    return byte_at(frame, i) == kPacketHeader1 && byte_at(frame, i + 1) == kPacketHeader2;
}

}  // namespace

std::optional<FoundPacket> find_packet(const QByteArray &frame)
{
    const int count = frame.size();
    if (count < kPacketSearchMinFrame)
        return std::nullopt;
    int start = 0;
    // The last start tried leaves five bytes, so the header and length reads stay inside the
    // frame.
    for (int i = 0; i <= count - 5; ++i) {
        if (header_at(frame, i)) {
            start = i;
            break;
        }
    }
    // When the loop finds no header, start is still 0 and this test fails as well.
    if (!header_at(frame, start))
        return std::nullopt;
    const int length = be16_at(frame, start + 2);
    const int end = start + length;
    if (length < kPacketMinSize || count < end)
        return std::nullopt;
    const QByteArray packet = frame.mid(start, length);
    if (!crc16_trailer_ok(packet))
        return std::nullopt;
    return FoundPacket{packet, start};
}

bool is_strict_packet(const QByteArray &frame)
{
    return frame.size() >= kPacketMinSize && header_at(frame, 0) && crc16_trailer_ok(frame);
}

Completion packet_completion(const char *data, int size)
{
    if (raw_byte(data, 0) != kPacketHeader1)
        return Completion::unknown();
    if (size < 2)
        return Completion::partial();
    if (raw_byte(data, 1) != kPacketHeader2)
        return Completion::unknown();
    if (size < 4)
        return Completion::partial();
    const int length = raw_be16(data, 2);
    if (length < kPacketMinSize)
        return Completion::unknown();
    // With 00 0B declared, 10 bytes are still partial; from 11 on the CRC decides.
    if (size < length)
        return Completion::partial();
    return crc16_trailer_ok(data, length) ? Completion::complete(length) : Completion::unknown();
}
