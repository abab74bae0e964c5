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

int bytes_before_cap(int frame_bytes, int incoming, int cap)
{
    return std::clamp(cap - frame_bytes, 0, std::max(incoming, 0));
}

double next_wait(const PassState &pass, double longest)
{
    double wait = longest;
    if (pass.frame_bytes > 0)
        wait = std::min(wait, pass.last_rx + pass.gap - pass.now);
    if (pass.sending)
        wait = std::min(wait, pass.last_write <= 0.0 ? 0.0 : pass.last_write + pass.cycle - pass.now);
    return std::max(wait, 0.0);
}

}  // namespace frame_timing
