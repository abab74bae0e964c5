/*
 * Wraps raw bytes in headers, lengths and trailers, and strips them again. Each trailer is added
 * last, because it is computed over the bytes in front of it. `delivered` splits a record by the
 * low bits of its code and passes only the part after the noise to the fix-up.
 */
#include "fuzz/fixups.h"

#include "fuzz/steps.h"
#include "protocols/byte_fields.h"
#include "protocols/checksum.h"
#include "protocols/framed_packet.h"

QByteArray packet_around(const QByteArray &body)
{
    QByteArray packet;
    packet.append(char(kPacketHeader1));
    packet.append(char(kPacketHeader2));
    // The 6 counts header, length and CRC, two bytes each: a body of 4 declares 10.
    append_be16(packet, uint16_t(qMin(body.size() + 6, 0xFFFF)));
    packet.append(body);
    append_crc16(packet);
    return packet;
}

QByteArray packet_body(const QByteArray &packet) { return packet.mid(4, packet.size() - 6); }

QByteArray packet_of_declared_length(const QByteArray &body)
{
    QByteArray packet;
    packet.append(char(kPacketHeader1));
    packet.append(char(kPacketHeader2));
    packet.append(body);
    const int declared = packet.size() >= 4 ? be16_at(packet, 2) : 0;
    // A declared 10 puts the CRC after 8 bytes. Lengths below 2 give 0, so the CRC comes first;
    // lengths past the end cover everything.
    const int covered = qBound(0, declared - 2, packet.size());
    QByteArray framed = packet.left(covered);
    append_crc16(framed);
    return framed + packet.mid(covered);
}

QByteArray crc_appended(const QByteArray &bytes)
{
    QByteArray frame = bytes;
    append_crc16(frame);
    return frame;
}

QByteArray sum_appended(const QByteArray &bytes) { return bytes + char(byte_sum(bytes)); }

QByteArray trailer_removed(const QByteArray &frame, int trailer_bytes)
{
    return frame.left(qMax(0, frame.size() - trailer_bytes));
}

uint8_t reply_layout(int noise_before, bool stray_after)
{
    return step::code(step::reply, uint8_t((noise_before & 3) | (stray_after ? 4 : 0)));
}

QByteArray delivered(const FuzzInput::Record &record, Fixup fix)
{
    const uint8_t layout = step::argument(record.code);
    const int noise = qMin(layout & 3, record.body.size());
    // Bit 3 matters only for framed packets; other fix-ups ignore it.
    if ((layout & 8) && fix == packet_around)
        fix = packet_of_declared_length;
    QByteArray frame = record.body.left(noise) + fix(record.body.mid(noise));
    if (layout & 4)
        frame.append(char(record.code));
    return frame;
}
