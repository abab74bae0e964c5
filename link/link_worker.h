#pragma once
#include "protocols/framed_packet.h"
#include "protocols/reply_framing.h"

#include <QByteArray>

class ComRevData;
class SingalBoxSignals;
struct SysTick;
class UartCom;
class WorkerSnapshot;

// The link worker: while the link run flag is set, the link thread runs its passes
// back to back. A pass fires the current tab's command cycle once the line is quiet,
// takes the waiting bytes, closes each reply as soon as the tab's completion rule says
// it is complete, and closes anything else after the tab's silence gap.
class LinkWorker {
public:
    // A frame is closed at this size even while bytes keep coming, so that a line
    // that never falls silent cannot eat memory. It holds the longest packet the length
    // field allows; noise before a reply that has begun is cut off when the frame is full,
    // so the reply keeps its room however much noise the frame held.
    static constexpr int kFrameCap = 64 * 1024;
    static_assert(kFrameCap >= kPacketMaxSize);

    LinkWorker(UartCom &uart, ComRevData &rev, SysTick &tick, WorkerSnapshot &snapshot);
    void set_signals(SingalBoxSignals *bridge) { signals_ = bridge; }

    // Called when a worker starts: an empty frame buffer.
    void begin();

    // One pass. Returns 0 when bytes were read (the next pass follows at once), else
    // how long the link thread may wait for bytes before the next deadline (seconds).
    double read_com_data_pass();

    // The command step: fires the current tab's command when its cycle has elapsed.
    void write_cmd_to_com();

    // The port hung up or failed while the link thread waited on it.
    void port_hung_up();

private:
    void append(const QByteArray &bytes);
    // Closes what the current tab's completion rule cuts off the front of the frame.
    void cut(FrameEnd end);
    void close_frame(const QByteArray &frame);
    void post_counters();

    UartCom &uart_;
    ComRevData &rev_;
    SysTick &tick_;
    WorkerSnapshot &snapshot_;
    SingalBoxSignals *signals_ = nullptr;

    CompletionRule rule_;   // the rule of the last cut
    int settled_ = 0;       // front bytes of the frame known to begin no reply under rule_
    bool holding_ = false;  // the frame holds the beginning of a reply
};
