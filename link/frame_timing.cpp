/*
 * Decides when a command goes out, when a frame closes and how long the link thread may sleep.
 * next_wait turns the same conditions that cycle_due, frame_closes and line_quiet test into
 * remaining times, so a change to one of those rules has to be made there too.
 */
#include "link/frame_timing.h"

#include <algorithm>
#include <cmath>

namespace frame_timing {

bool cycle_due(double now, double last_write, double cycle)
{
    if (std::isinf(cycle))
        return false;  // a refused field: nothing goes out
    return last_write <= 0.0 || now - last_write >= cycle;
}

bool frame_closes(double now, double last_rx, int frame_bytes, double gap)
{
    return frame_bytes > 0 && now - last_rx >= gap;
}

double closing_silence(double gap, bool holding_reply)
{
    return holding_reply ? std::max(gap, kContinuationLimit) : gap;
}

double request_quiet(int baud)
{
    constexpr double kQuietCharacters = 3.5;
    constexpr double kBitsPerCharacter = 10.0;  // start, eight data bits, stop
    // At 9600 baud this gives 35 / 9600, about 3.6 ms. A baud rate of zero or less asks for no
    // quiet time.
    return baud > 0 ? kQuietCharacters * kBitsPerCharacter / baud : 0.0;
}

bool line_quiet(double now, double last_rx, double quiet) { return now - last_rx >= quiet; }

int bytes_before_cap(int frame_bytes, int incoming, int cap)
{
    // With a cap of 100, 90 bytes held and 30 incoming, 10 fit. A frame already past the cap takes
    // none.
    return std::clamp(cap - frame_bytes, 0, std::max(incoming, 0));
}

double next_wait(const PassState &pass, double longest)
{
    double wait = longest;
    if (pass.frame_bytes > 0)
        wait = std::min(wait, pass.last_rx + pass.gap - pass.now);
    // A refused field's cycle never comes due (cycle_due), not even the first after opening.
    if (pass.sending && !std::isinf(pass.cycle)) {
        const double due = pass.last_write <= 0.0 ? pass.now : pass.last_write + pass.cycle;
        // A command needs both its cycle elapsed and the line quiet, so the later moment counts.
        wait = std::min(wait, std::max(due, pass.last_rx + pass.quiet) - pass.now);
    }
    if (pass.writes_waiting)
        wait = std::min(wait, pass.last_rx + pass.quiet - pass.now);
    // A moment already past gives a negative wait, which becomes 0.
    return std::max(wait, 0.0);
}

}  // namespace frame_timing
