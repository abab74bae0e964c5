#include "sim/sensor_device.h"

#include "protocols/byte_fields.h"
#include "protocols/framed_packet.h"
#include "sim/sensor_frames.h"

namespace sim {

namespace {

uint8_t reply_address(const Options &options)
{
    return options.reply_address >= 0 ? uint8_t(options.reply_address) : options.address;
}

bool addressed_to_us(uint8_t to, const Options &options) { return to == options.address || to == 0xFF; }

}  // namespace

void SensorDevice::reset(const Options &options)
{
    modbus_.load(options.registers);
    frequency_.reset(options);
    threshold_ = -1;
    polarity_ = -1;
}

QByteArray SensorDevice::measurement_frame(const Options &options) const
{
    QByteArray frame =
        options.four_channel ? four_channel_frame(options.four_distances) : one_channel_frame(options.distance);
    apply_trailer_faults(frame, Trailer::Sum, options);
    return frame;
}

QByteArray SensorDevice::answer(const DecodedRequest &request, const Options &options)
{
    // A silent sensor is deaf as well: nothing it is sent changes its state.
    if (options.silent)
        return {};
    QByteArray reply;
    Trailer trailer = Trailer::Sum;
    switch (request.kind) {
    case RequestKind::Trigger: return options.answer_trigger ? measurement_frame(options) : QByteArray();
    case RequestKind::ModbusRead:
    case RequestKind::ModbusWrite:
        reply = modbus_.answer(request.bytes, options, options.distance);
        trailer = Trailer::Crc;
        break;
    case RequestKind::Orvek:
        if (addressed_to_us(byte_at(request.bytes, 2), options))
            reply = orvek_reply(reply_address(options), options.distance);
        break;
    case RequestKind::SwitchThreshold:
    case RequestKind::SwitchPolarity: reply = answer_switch(request.bytes, options); break;
    case RequestKind::Packet:
        reply = answer_packet(request.bytes, options);
        trailer = Trailer::Crc;
        break;
    case RequestKind::Unrecognised: break;
    }
    if (!reply.isEmpty())
        apply_trailer_faults(reply, trailer, options);
    return reply;
}

QByteArray SensorDevice::answer_switch(const QByteArray &request, const Options &options)
{
    const uint8_t command = byte_at(request, 1);
    // Only an accepted setting takes effect.
    if (options.switch_status == 0) {
        if (command == 0x05)
            threshold_ = be16_at(request, 2);
        else
            polarity_ = byte_at(request, 3);
    }
    return switch_acknowledgement(command, byte_at(request, 2), byte_at(request, 3), options.switch_status);
}

QByteArray SensorDevice::answer_packet(const QByteArray &request, const Options &options)
{
    if (request.size() < kPacketMinSize || !addressed_to_us(byte_at(request, 4), options))
        return {};
    const uint8_t command = byte_at(request, kPacketCommandOffset);
    const QByteArray payload = request.mid(kPacketPayloadOffset, request.size() - kPacketMinSize);
    if (command == packet_cmd::frequency && payload.size() >= 2) {
        const auto reply = frequency_.answer(byte_at(payload, 0), byte_at(payload, 1), options);
        if (reply)
            return build_packet(options.address, packet_reply_code(command), *reply);
    }
    return {};
}

}  // namespace sim
