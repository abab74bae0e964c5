#pragma once
#include "protocols/framed_packet.h"
#include "protocols/reply_framing.h"

#include <QByteArray>
#include <deque>

class ComRevData;
class SingalBoxSignals;
struct SysTick;
class UartCom;
class WorkerSnapshot;

// The link worker: while the link run flag is set, the link thread runs its passes
// back to back. A pass sends what other threads asked to send and fires the current
// tab's command cycle, both once the line is quiet, takes the waiting bytes, closes each
// reply as soon as the tab's completion rule says it is complete, and closes anything
// else after the tab's silence gap.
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

    // Link thread: bytes another thread asked to send (the serial assistant's button,
    // sensor-cli's own requests). They go out in a pass once the line is quiet, as the
    // command cycle's requests do, in the order asked.
    void send_when_quiet(const QByteArray &bytes);

    // The port hung up or failed while the link thread waited on it.
    void port_hung_up();

private:
    // Whether a request may go out now: the line has been quiet for 3.5 characters since
    // the last byte received. Bytes already waiting in the port count: they are taken
    // first (and go into the frame in this pass), so a request never follows a byte that
    // had come but was not yet read.
    bool line_quiet_for_request();
    // The bytes waiting in the port, unless receiving pauses for a single-wire echo.
    QByteArray take_waiting_bytes();
    void send_queued();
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

    std::deque<QByteArray> queued_;  // sends from other threads, waiting for a quiet line
    QByteArray taken_early_;         // bytes taken while looking for a quiet line
    CompletionRule rule_;            // the rule of the last cut
    int settled_ = 0;                // front bytes of the frame known to begin no reply under rule_
    bool holding_ = false;           // the frame holds the beginning of a reply
};
