// Firmware images: the file read whole, and cut into the bootloader's data packets that
// carry it all, in order, each a valid packet once the engine adds its CRC.
#include "fuzz/file_readers.h"
#include "fuzz/scenario_setups.h"
#include "protocols/byte_fields.h"
#include "protocols/framed_packet.h"
#include "upgrade/download_file.h"
#include "upgrade/firmware_image.h"
#include "upgrade/updata_pro.h"
#include "upgrade/upgrade_texts.h"

#include <QFile>

// Turns the input into a temporary file, an address and a packet length, then follows the bytes
// from disk to packets. The image read back is cut by DownloadFile, and UpdataPro builds one
// packet for each index. The data taken out of those packets is joined and must equal the input.
void read_image_file(FuzzInput &in)
{
    // Bit 7 asks for a free length, which uses up two more input bytes before the address;
    // otherwise the low two bits pick the length.
    const uint8_t how = in.byte();
    // The tab's four lengths, or any that sensor-cli's --packet might be given.
    const int packet_len = how & 0x80 ? in.in_range(0, 0xFFFF) : kPacketLengths[how & 3];
    const uint8_t address = in.byte();
    const QByteArray bytes = in.rest();
    const QString path = fresh_path(QStringLiteral("image%1.bin"));
    if (!write_file(path, bytes))
        return;
    const FirmwareImage image = read_firmware_image(path);
    QFile::remove(path);
    FUZZ_CHECK(image.bytes == bytes);
    FUZZ_CHECK((image.problem == ImageProblem::none) == !bytes.isEmpty());
    (void)image_problem_text(image, how & 1);

    DownloadFile loader;
    const int count = loader.cut(image.bytes, path, packet_len, address);
    FUZZ_CHECK(count == loader.packet_data.size());
    // A packet adds 15 bytes to its data, so this limit keeps its total within 65535, the most a
    // 16-bit length can state.
    const bool cuttable = !bytes.isEmpty() && packet_len > 0 && packet_len <= 0xFFFF - 15;
    if (!cuttable) {
        FUZZ_CHECK(count == 0);
        return;
    }
    // Rounds up: 3000 bytes at 1024 give 4023 / 1024 = 3 packets, the last carrying 952.
    FUZZ_CHECK(count == (bytes.size() + packet_len - 1) / packet_len);
    UpdataPro engine;
    QByteArray carried;
    for (int k = 0; k < count; ++k) {
        const QByteArray packet = engine.send_pack(loader.packet_data, count, k);
        FUZZ_CHECK(is_strict_packet(packet));
        const auto found = find_packet(packet);
        FUZZ_CHECK(found && found->offset == 0 && found->packet == packet);
        FUZZ_CHECK(byte_at(packet, 4) == address && byte_at(packet, kPacketCommandOffset) == packet_cmd::firmware_data);
        FUZZ_CHECK(be16_at(packet, 9) == k + 1 && be16_at(packet, 11) == count);
        carried += packet.mid(13, packet.size() - 15);
    }
    FUZZ_CHECK(carried == bytes);
    // Indexes start at 0, so `count` is one past the last packet and must give nothing.
    FUZZ_CHECK(engine.send_pack(loader.packet_data, count, count).isEmpty());
    const QByteArray handshake = engine.send_download_handshake(path, address, packet_len, count, 0);
    FUZZ_CHECK(is_strict_packet(handshake));
}
