/*
 * Works out the shortest command cycle a line allows and turns a typed period into seconds.
 */
#include "protocols/cycle_limits.h"

#include <algorithm>
#include <cmath>

int cycle_floor_ms(int exchange_bytes, int baud)
{
    const double line = baud > 0 ? std::max(exchange_bytes, 0) * 10.0 / baud : 0.0;
    // 18 bytes at 9600 baud take 18.75 ms; with the 10 ms gap that is 28.75, so 29. The tiny
    // subtraction keeps floating-point error from lifting a whole number to the next.
    return std::max(1, int(std::ceil((kShortGap + line) * 1000.0 - 1e-9)));
}

double checked_cycle(const std::optional<qint64> &ms, int floor_ms, int longest_ms)
{
    if (!ms || *ms < floor_ms || *ms > longest_ms)
        return kNoCycle;
    return double(*ms) / 1000.0;
}
