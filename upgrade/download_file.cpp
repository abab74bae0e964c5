/*
 * Cuts a firmware image into numbered data packets that lack only their CRC, so a resend needs the
 * prepared list and not the image. cut() checks the limits first, then joins a header from
 * data_header() to each slice.
 */
#include "upgrade/download_file.h"

#include "protocols/byte_fields.h"
#include "protocols/framed_packet.h"

namespace {

constexpr int kDataHeaderSize = 13;  // AD DA, length, address, 0x01, command, 00 01, number, count
constexpr int kMaxPackets = 0xFFFF;  // the packet count travels in 16 bits

QByteArray data_header(int payload_size, int address, int number, int count)
{
    QByteArray header;
    header.reserve(kDataHeaderSize);
    header.append(char(kPacketHeader1));
    header.append(char(kPacketHeader2));
    // The length counts the whole packet, including the two CRC bytes not yet appended: a payload
    // of 1024 gives 1024 + 13 + 2 = 1039.
    append_be16(header, uint16_t(payload_size + kDataHeaderSize + 2));
    header.append(char(address & 0xFF));
    header.append(char(kPacketFixed));
    header.append(char(packet_cmd::firmware_data));
    append_be16(header, 0x0001);
    append_be16(header, uint16_t(number));
    append_be16(header, uint16_t(count));
    return header;
}

}  // namespace

int DownloadFile::cut(const QByteArray &image, const QString &path, int packet_len, int address)
{
    packet_data.clear();
    image_path = path;
    if (image.isEmpty() || packet_len <= 0 || packet_len > 0xFFFF - kDataHeaderSize - 2)
        return 0;
    const qint64 size = image.size();
    // Rounds up: 2500 bytes at 1024 give 2 + 1 = 3 packets, the last with 452 bytes.
    const qint64 count = size / packet_len + (size % packet_len != 0 ? 1 : 0);
    if (count > kMaxPackets)
        return 0;
    packet_data.reserve(int(count));
    for (int k = 1; k <= count; ++k) {
        // Packet numbers start at 1 and offsets at 0; mid() shortens the last slice by itself.
        const QByteArray payload = image.mid((k - 1) * packet_len, packet_len);
        packet_data.append(data_header(payload.size(), address, k, int(count)) + payload);
    }
    return int(count);
}
