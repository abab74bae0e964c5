#pragma once
#include <QByteArray>

class ComRevData;
class SingalBoxSignals;
struct SysTick;
class UartCom;
class WorkerSnapshot;

// The link worker: while the link run flag is set, the link thread runs its passes
// back to back. A pass fires the current tab's command cycle, takes the waiting
// bytes and closes a frame after the tab's silence gap.
class LinkWorker {
public:
    // A frame is closed at this size even while bytes keep coming, so that a line
    // that never falls silent cannot eat memory.
    static constexpr int kFrameCap = 64 * 1024;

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
    void close_frame();
    void post_counters();

    UartCom &uart_;
    ComRevData &rev_;
    SysTick &tick_;
    WorkerSnapshot &snapshot_;
    SingalBoxSignals *signals_ = nullptr;
};
