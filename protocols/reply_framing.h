#pragma once
#include "protocols/completion.h"

#include <QByteArray>
#include <QVector>
#include <cstdint>
#include <optional>

// Where received bytes are cut into frames. Replies whose length can be known from their
// first bytes end there, so a reply that a USB serial adapter hands over in pieces (with
// silences between them) is still one frame, and replies that come back to back are
// frames of their own. Bytes that begin no known reply are left to the silence rule.

// The replies a tab expects, as far as their framing goes.
enum class ReplyForm {
    SilenceOnly,      // no rule: frames end on silence alone (the terminal)
    OneChannel,       // tab 0, modes 0 and 1
    FourChannel,      // tab 0, modes 4 and 5
    ModbusDistance,   // tab 0, modes 2 and 3
    Orvek,            // tab 0, mode 6
    ModbusRegisters,  // tab 1: read replies, write echoes, exceptions
    Parameters,       // tab 2: switch-output acknowledgements and frequency packets
    Packet,           // tabs 4 and 5: AD DA packets
};

struct CompletionRule {
    ReplyForm form = ReplyForm::SilenceOnly;
    std::optional<uint8_t> address;  // where replies come from (Modbus, Orvek)

    bool operator==(const CompletionRule &o) const { return form == o.form && address == o.address; }
    bool operator!=(const CompletionRule &o) const { return !(*this == o); }
};

// The rule's verdict on the bytes from `data` on.
Completion reply_completion(const CompletionRule &rule, const char *data, int size);

// Whether the frame may still grow: an open one may; a full one (at the frame cap) must
// make room, so bytes before a reply that has begun are cut off; a silent one is closed
// now, whatever it holds.
enum class FrameEnd { Open, Full, Silent };

struct FrameCuts {
    QVector<int> lengths;  // frames to close from the front of the frame, in order
    bool holding = false;  // what remains begins a reply: wait for its rest
    int settled = 0;       // offsets of what remains known to begin no reply
};

// How the open frame is cut now. A complete reply is cut at its end, and bytes before it
// that begin no reply are cut as a frame of their own (a stream joined mid-reply locks
// on). Bytes that begin no reply and are not followed by a complete one stay (the
// silence rule closes them, as one frame) unless the frame is full. On tab 1 a complete
// reply behind a beginning still open is cut at once, the beginning with the bytes before
// it (the tail of a late reply must not hold the next reply back). On a silent line
// everything is cut: replies found inside, and the rest as it stands. `settled` carries over from the last cut of
// the same bytes under the same rule, so each offset is judged unknown once.
FrameCuts cut_frame(const CompletionRule &rule, const QByteArray &frame, int settled, FrameEnd end);
