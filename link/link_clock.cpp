/*
 * Measures elapsed seconds on a steady clock, starting at the first call.
 */
#include "link/link_clock.h"

#include <chrono>

double link_now()
{
    using clock = std::chrono::steady_clock;
    static const clock::time_point start = clock::now();
    return std::chrono::duration<double>(clock::now() - start).count();
}
