/*
 * Turns decoded requests into the bytes the sensor sends back and also produces its stream frames.
 * answer() picks the responder by the kind of request, and trailer faults are applied last, to the
 * finished bytes. The position of the moving target is shared state: stream_frame() advances it,
 * while Modbus, Orvek and waveform replies are given the current position through distance()
 * without moving it.
 */
#include "sim/sensor_device.h"

#include "protocols/byte_fields.h"
#include "protocols/framed_packet.h"
#include "sim/sensor_frames.h"

#include <algorithm>

namespace sim {

namespace {

uint8_t reply_address(const Options &options)
{
    return options.reply_address >= 0 ? uint8_t(options.reply_address) : options.address;
}

// 0xFF reaches a sensor of any address. Address 0 gets no special treatment here, unlike in Modbus
// writes.
bool addressed_to_us(uint8_t to, const Options &options) { return to == options.address || to == 0xFF; }

}  // namespace

void SensorDevice::reset(const Options &options)
{
    modbus_.load(options.registers);
    frequency_.reset(options);
    threshold_ = -1;
    polarity_ = -1;
    bootloader_.reset(options);
    // -1 means no position yet: even with motion on, distance() gives the configured distance
    // until the first stream frame places the target.
    moving_ = -1;
    heading_ = 1;
}

uint16_t SensorDevice::distance(const Options &options) const
{
    return options.motion && moving_ >= 0 ? uint16_t(moving_) : options.distance;
}

QByteArray SensorDevice::stream_frame(const Options &options)
{
    if (options.motion) {
        // The two limits may be given in either order.
        const int low = std::min(options.motion_low, options.motion_high);
        const int high = std::max(options.motion_low, options.motion_high);
        // A triangle between the two distances, starting where the target stands.
        if (moving_ < 0)
            moving_ = std::clamp(int(options.distance), low, high);
        else
            moving_ += heading_ * std::max(1, options.motion_step);
        // With limits 100 and 120, step 8 and a start at 110, the frames show 110, 118, 120, 112,
        // 104, 100, 108. The 126 and the 96 are cut to the limit, and the heading turns there. A
        // start at or beyond a limit is treated the same way.
        if (moving_ >= high || moving_ <= low) {
            moving_ = std::clamp(moving_, low, high);
            heading_ = moving_ >= high ? -1 : 1;
        }
    }
    return measurement_frame(options);
}

QByteArray SensorDevice::measurement_frame(const Options &options) const
{
    // Four-channel frames carry the configured distances as they are, so motion shows only in
    // one-channel frames.
    QByteArray frame =
        options.four_channel ? four_channel_frame(options.four_distances) : one_channel_frame(distance(options));
    apply_trailer_faults(frame, Trailer::Sum, options);
    return frame;
}

QByteArray SensorDevice::answer(const DecodedRequest &request, const Options &options)
{
    // A silent sensor is deaf as well: nothing it is sent changes its state.
    if (options.silent || bootloader_.muted())
        return {};
    QByteArray reply;
    Trailer trailer = Trailer::Sum;
    switch (request.kind) {
    // An answered trigger moves the target one step, just as a streamed frame does. It returns
    // directly because measurement_frame() has already applied the trailer faults, which must not
    // happen twice.
    case RequestKind::Trigger: return options.answer_trigger ? stream_frame(options) : QByteArray();
    case RequestKind::ModbusRead:
    case RequestKind::ModbusWrite:
        reply = modbus_.answer(request.bytes, options, distance(options));
        trailer = Trailer::Crc;
        break;
    case RequestKind::Orvek:
        if (addressed_to_us(byte_at(request.bytes, 2), options))
            reply = orvek_reply(reply_address(options), distance(options));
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
        // The threshold takes both data bytes, high byte first, so 01 2C is 300. The polarity is
        // the second data byte alone.
        if (command == 0x05)
            threshold_ = be16_at(request, 2);
        else
            polarity_ = byte_at(request, 3);
    }
    // A refused setting is acknowledged as well, with its data bytes and the non-zero status.
    return switch_acknowledgement(command, byte_at(request, 2), byte_at(request, 3), options.switch_status);
}

QByteArray SensorDevice::answer_packet(const QByteArray &request, const Options &options)
{
    // The minimum size is that of a packet without payload, so the payload length computed below
    // cannot become negative.
    if (request.size() < kPacketMinSize || !addressed_to_us(byte_at(request, 4), options))
        return {};
    const uint8_t command = byte_at(request, kPacketCommandOffset);
    const QByteArray payload = request.mid(kPacketPayloadOffset, request.size() - kPacketMinSize);
    // Stays unset when nothing is to be sent; an empty array would still go out as a packet
    // without payload.
    std::optional<QByteArray> reply;
    switch (command) {
    case packet_cmd::frequency:
        // Sub-command and divisor are both needed; a shorter payload gets no reply.
        if (payload.size() >= 2)
            reply = frequency_.answer(byte_at(payload, 0), byte_at(payload, 1), options);
        break;
    case packet_cmd::download_handshake:
    case packet_cmd::firmware_data:
    case packet_cmd::firmware_version:
    case packet_cmd::baud_by_index:
    case packet_cmd::baud_by_value: reply = bootloader_.answer(command, payload, options); break;
    case packet_cmd::echo_information: reply = echo_.information(options); break;
    case packet_cmd::waveform_data: reply = echo_.waveform(payload, options, distance(options)); break;
    default: break;
    }
    if (!reply)
        return {};
    // The bootloader has already handled the request by now and only its answer is replaced, so a
    // request it leaves unanswered stays unanswered with this option too. The payload is given
    // with its length, because it begins with a zero byte, where a C string would end.
    if (command == packet_cmd::firmware_version && options.boot.version_as_handshake) {
        // Fields of a handshake reply: fixed word, length, status 0 (accepted), next packet.
        const QByteArray accepted("\x00\x01\x00\x00\x00\x00\x01", 7);
        return build_packet(reply_address(options), packet_reply_code(packet_cmd::download_handshake), accepted);
    }
    return build_packet(reply_address(options), packet_reply_code(command), *reply);
}

}  // namespace sim
