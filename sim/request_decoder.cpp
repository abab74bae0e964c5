/*
 * Cuts a growing byte buffer into requests by trying each known layout at its start. feed()
 * appends bytes and notes the time. take() then removes the longest match, or one byte of garbage,
 * and repeats until the buffer is empty or a prefix has to wait. While one waits, deadline() tells
 * the caller when to call take() again even if no bytes arrive.
 */
#include "sim/request_decoder.h"

#include "protocols/checksum.h"

#include <array>

namespace sim {

const char *request_kind_name(RequestKind kind)
{
    switch (kind) {
    case RequestKind::Trigger: return "trigger";
    case RequestKind::ModbusRead: return "modbus-read";
    case RequestKind::ModbusWrite: return "modbus-write";
    case RequestKind::Orvek: return "orvek";
    case RequestKind::SwitchThreshold: return "switch-threshold";
    case RequestKind::SwitchPolarity: return "switch-polarity";
    case RequestKind::Packet: return "packet";
    case RequestKind::Unrecognised: return "unrecognised";
    }
    return "?";
}

namespace {

// How a buffer start fits one request layout.
struct Fit {
    // Maybe means that the bytes so far agree with the layout but are too few to decide.
    enum State { No, Maybe, Yes } state = No;
    int length = 0;  // when Yes
    RequestKind kind = RequestKind::Unrecognised;
};

using Matcher = Fit (*)(const QByteArray &);

// A plain char may be signed, so 0xFF would read as -1 and never equal 0xFF without the
// conversion. The index must lie inside the buffer.
uint8_t at(const QByteArray &b, int i) { return uint8_t(b[i]); }
Fit no() { return {}; }
Fit maybe() { return {Fit::Maybe, 0, RequestKind::Unrecognised}; }
Fit yes(RequestKind kind, int length) { return {Fit::Yes, length, kind}; }

Fit match_trigger(const QByteArray &b) { return at(b, 0) == 0xFF ? yes(RequestKind::Trigger, 1) : no(); }

// Any first byte can be an address, so a single byte is always a Maybe here. This is what makes a
// lone FF wait before it counts as a trigger.
Fit match_modbus(const QByteArray &b)
{
    if (b.size() < 2)
        return maybe();
    const uint8_t function = at(b, 1);
    if (function != 0x03 && function != 0x06)
        return no();
    if (b.size() < 8)
        return maybe();
    if (!crc16_trailer_ok(b.left(8)))
        return no();
    return yes(function == 0x03 ? RequestKind::ModbusRead : RequestKind::ModbusWrite, 8);
}

Fit match_orvek(const QByteArray &b)
{
    if (at(b, 0) != 0x55)
        return no();
    if (b.size() < 2)
        return maybe();
    if (at(b, 1) != 0xAA)
        return no();
    if (b.size() < 5)
        return maybe();
    return byte_sum(b.constData(), 4) == at(b, 4) ? yes(RequestKind::Orvek, 5) : no();
}

Fit match_switch(const QByteArray &b)
{
    if (at(b, 0) != 0xFB)
        return no();
    if (b.size() < 2)
        return maybe();
    if (at(b, 1) != 0x05 && at(b, 1) != 0x06)
        return no();
    if (b.size() < 5)
        return maybe();
    if (byte_sum(b.constData(), 4) != at(b, 4))
        return no();
    return yes(at(b, 1) == 0x05 ? RequestKind::SwitchThreshold : RequestKind::SwitchPolarity, 5);
}

Fit match_packet(const QByteArray &b)
{
    if (at(b, 0) != 0xAD)
        return no();
    if (b.size() < 2)
        return maybe();
    if (at(b, 1) != 0xDA)
        return no();
    if (b.size() < 4)
        return maybe();
    // The declared length is big-endian and covers the whole packet from AD to the CRC: 00 09
    // means nine bytes in all.
    const int length = (at(b, 2) << 8) | at(b, 3);
    // Refusing an impossible length at once keeps noise from being held as a packet that never
    // completes.
    if (length < 9 || length > RequestDecoder::kMaxPacket)
        return no();
    if (b.size() < length)
        return maybe();
    return crc16_trailer_ok(b.left(length)) ? yes(RequestKind::Packet, length) : no();
}

constexpr std::array<Matcher, 5> kMatchers{match_trigger, match_modbus, match_orvek, match_switch, match_packet};

}  // namespace

void RequestDecoder::feed(const QByteArray &bytes, Clock::time_point now)
{
    // An empty read must not renew last_rx_, which would prolong a running hold.
    if (bytes.isEmpty())
        return;
    buffer_.append(bytes);
    last_rx_ = now;
}

std::vector<DecodedRequest> RequestDecoder::take(Clock::time_point now)
{
    std::vector<DecodedRequest> out;
    // Neighbouring garbage bytes leave as one entry, ahead of the request that ended them.
    auto flush_garbage = [&] {
        if (!garbage_.isEmpty())
            out.push_back({RequestKind::Unrecognised, garbage_});
        garbage_.clear();
    };
    deadline_.reset();
    while (!buffer_.isEmpty()) {
        Fit best;
        bool growing = false;
        for (Matcher match : kMatchers) {
            const Fit fit = match(buffer_);
            if (fit.state == Fit::Maybe)
                growing = true;
            else if (fit.state == Fit::Yes && fit.length > best.length)
                best = fit;
        }
        // Example: after FF 03 the trigger already fits but Modbus may still grow, so nothing is
        // decided for 3 ms after the last byte. If the rest arrives in time with a good CRC, the
        // eight-byte request wins over the one-byte trigger. Otherwise FF leaves as a trigger and
        // 03 is examined as a new start.
        if (growing) {
            const auto hold = best.state == Fit::Yes ? kAmbiguityHold : incomplete_hold_;
            if (now < last_rx_ + hold) {
                deadline_ = last_rx_ + hold;
                break;
            }
        }
        if (best.state == Fit::Yes) {
            flush_garbage();
            out.push_back({best.kind, buffer_.left(best.length)});
            buffer_.remove(0, best.length);
        } else {
            // Dropping a single byte lets a request that begins inside the noise still be found.
            garbage_.append(buffer_[0]);
            buffer_.remove(0, 1);
        }
    }
    // Garbage is reported once it is known to have ended: at a request, or when the
    // buffer ran dry.
    if (buffer_.isEmpty())
        flush_garbage();
    // When the loop stopped at a held prefix, garbage before it stays in garbage_ for a later
    // call.
    return out;
}

std::optional<RequestDecoder::Clock::time_point> RequestDecoder::deadline() const { return deadline_; }

// last_rx_ can stay: it is read only while the buffer holds bytes, and feed() sets it whenever it
// adds some.
void RequestDecoder::reset()
{
    buffer_.clear();
    garbage_.clear();
    deadline_.reset();
}

}  // namespace sim
