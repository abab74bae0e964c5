#pragma once
#include "protocols/byte_fields.h"
#include "protocols/completion.h"

#include <QByteArray>
#include <cstdint>
#include <optional>

// The 0xAD 0xDA packet shared by frequency selection, the bootloader and waveform
// capture:
//   AD DA | length (2, big-endian, whole packet) | address | 0x01 | command |
//   payload | CRC-16/MODBUS of everything before it (low byte first)

constexpr uint8_t kPacketHeader1 = 0xAD;
constexpr uint8_t kPacketHeader2 = 0xDA;
constexpr uint8_t kPacketFixed = 0x01;
constexpr uint8_t kPacketAnyDevice = 0xFF;
constexpr int kPacketMinSize = 9;  // header, length, address, fixed, command, CRC
constexpr int kPacketCommandOffset = 6;
constexpr int kPacketPayloadOffset = 7;
// The search form ignores shorter frames: 11 bytes, the smallest reply the program reads
// (a speed reply: header, length, address, fixed, command, two bytes, CRC).
constexpr int kPacketSearchMinFrame = 11;
// The longest packet the 16-bit length field can declare.
constexpr int kPacketMaxSize = 0xFFFF;

// Request codes; a reply carries the request's code with bit 7 set.
namespace packet_cmd {
constexpr uint8_t download_handshake = 0x01;
constexpr uint8_t firmware_data = 0x02;
constexpr uint8_t firmware_version = 0x04;
constexpr uint8_t baud_by_index = 0x05;
constexpr uint8_t baud_by_value = 0x06;
constexpr uint8_t echo_information = 0x30;
constexpr uint8_t waveform_data = 0x31;
constexpr uint8_t frequency = 0x32;
}  // namespace packet_cmd

constexpr uint8_t packet_reply_code(uint8_t request_code) { return uint8_t(request_code | 0x80); }

// A complete request packet. A payload too long for the 16-bit length field
// (more than 65526 bytes) gives an empty array; no request of the system comes near it.
QByteArray build_packet(uint8_t address, uint8_t command, const QByteArray &payload = {});

// Search form: the first valid packet inside a frame, with noise before it and extra
// bytes after it ignored. Frames under 11 bytes hold no packet here. A declared length
// below the 9 bytes of the shortest packet is no packet either (its CRC would overlap
// the header).
struct FoundPacket {
    QByteArray packet;  // from its first header byte through its last CRC byte
    int offset = 0;     // where it starts in the frame
};
std::optional<FoundPacket> find_packet(const QByteArray &frame);

// Strict form: the frame is exactly one packet: it opens with AD DA and ends with the
// CRC of everything before it. The length field is not consulted.
bool is_strict_packet(const QByteArray &frame);

// Completion rule of a reply packet: complete at its declared length once the CRC
// matches; a declared length below the shortest packet, or a CRC that fails, is no packet.
Completion packet_completion(const char *data, int size);
