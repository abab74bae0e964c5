#include "protocols/reply_framing.h"

#include "protocols/framed_packet.h"
#include "protocols/measurement.h"
#include "protocols/modbus_rtu.h"
#include "protocols/switch_output.h"

#include <algorithm>

Completion reply_completion(const CompletionRule &rule, const char *data, int size)
{
    const uint8_t address = rule.address.value_or(kModbusAnyAddress);
    switch (rule.form) {
    case ReplyForm::SilenceOnly: return Completion::unknown();
    case ReplyForm::OneChannel: return one_channel_completion(data, size);
    case ReplyForm::FourChannel: return four_channel_completion(data, size);
    case ReplyForm::ModbusDistance: return modbus_distance_completion(data, size, address);
    case ReplyForm::Orvek: return orvek_completion(data, size, address);
    case ReplyForm::ModbusRegisters: return modbus_reply_completion(data, size, rule.address);
    case ReplyForm::Parameters:
        return raw_byte(data, 0) == kSwitchHeader ? switch_ack_completion(data, size) : packet_completion(data, size);
    case ReplyForm::Packet: return packet_completion(data, size);
    }
    return Completion::unknown();
}

namespace {

// Tab 1's replies are short and come one for each request, so a complete reply found behind
// a beginning that is still open wins over it: that beginning is the tail of a late reply
// whose head went before, or noise, and holding the good reply behind it until the line
// fell silent would make the good one late too. The other way round, a reply with a
// matching CRC inside the data of a real one, is as rare as a CRC that matches by chance.
bool complete_reply_wins(const CompletionRule &rule) { return rule.form == ReplyForm::ModbusRegisters; }

// The first offset after `from` where a complete reply begins, or -1.
int complete_reply_after(const CompletionRule &rule, const char *data, int from, int size)
{
    for (int at = from + 1; at < size; ++at)
        if (reply_completion(rule, data + at, size - at).progress == ReplyProgress::Complete)
            return at;
    return -1;
}

}  // namespace

FrameCuts cut_frame(const CompletionRule &rule, const QByteArray &frame, int settled, FrameEnd end)
{
    FrameCuts cuts;
    const char *data = frame.constData();
    const int size = frame.size();
    int front = 0;  // where what remains begins
    int at = std::clamp(settled, 0, size);
    while (at < size) {
        const Completion found = reply_completion(rule, data + at, size - at);
        if (found.progress == ReplyProgress::Complete) {
            if (at > front)
                cuts.lengths << at - front;  // what came before it begins no reply
            cuts.lengths << found.length;
            front = at = at + found.length;
            continue;
        }
        if (found.progress == ReplyProgress::Partial && end != FrameEnd::Silent) {
            if (complete_reply_wins(rule)) {
                const int behind = complete_reply_after(rule, data, at, size);
                if (behind > at) {
                    at = behind;  // cut there, with what lies before it as a frame of its own
                    continue;
                }
            }
            if (end == FrameEnd::Full && at > front) {
                cuts.lengths << at - front;  // room for the reply that has begun
                front = at;
            }
            cuts.holding = true;
            break;
        }
        ++at;
    }
    if (end == FrameEnd::Silent && front < size) {
        cuts.lengths << size - front;
        front = at = size;
    }
    cuts.settled = at - front;
    return cuts;
}
