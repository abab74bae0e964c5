#pragma once

// The timing arithmetic of the link worker's pass, free of clocks: every time is an
// argument, in seconds on the link clock, so each rule can be checked from a table.
namespace frame_timing {

// A command cycle is due when `cycle` has passed since the last write. A last write of 0
// means "never" (just opened, or a valid reply asked for the next command at once). An
// infinite cycle (a refused field) is never due.
bool cycle_due(double now, double last_write, double cycle);

// A frame closes once it holds bytes and no byte arrived for `gap`.
bool frame_closes(double now, double last_rx, int frame_bytes, double gap);

// How long a reply that has begun may fall silent before it is given up. A USB serial
// adapter hands its bytes over in batches: 16 ms apart on common chips (the latency
// timer), or when its 64-byte packet is full, which at the slowest rate, 2400 bit/s,
// takes 64 x 10 bits = 267 ms. 300 ms covers both with room to spare.
constexpr double kContinuationLimit = 0.3;

// The silence that closes the frame: the tab's gap, or while the frame holds the
// beginning of a reply, at least the continuation limit.
double closing_silence(double gap, bool holding_reply);

// Before a request goes out the line has been quiet for 3.5 characters (10 bits each at
// `baud`) since the last received byte, as between Modbus frames: a reply closed by its
// length never has a request crowd its last bytes.
double request_quiet(int baud);
bool line_quiet(double now, double last_rx, double quiet);

// How many of `incoming` bytes still fit into a frame holding `frame_bytes` before it
// reaches `cap` (a line that never falls silent must not grow a frame without bound).
int bytes_before_cap(int frame_bytes, int incoming, int cap);

// What the wait after a quiet pass depends on.
struct PassState {
    double now = 0;
    int frame_bytes = 0;          // bytes of the frame being assembled
    double last_rx = 0;           // arrival time of the last received bytes
    double gap = 0;               // silence that closes it
    bool sending = false;         // the send flag is on
    double last_write = 0;        // time of the last command cycle (0: due at once)
    double cycle = 0;             // command cycle in force
    double quiet = 0;             // quiet line a request waits for (request_quiet)
    bool writes_waiting = false;  // other threads' sends wait for the quiet line
};

// How long the link thread may sleep before the nearest of frame close, next command
// cycle and waiting sends (both once the line is quiet), at most `longest`; 0 when one of
// them is due now.
double next_wait(const PassState &pass, double longest);

}  // namespace frame_timing
