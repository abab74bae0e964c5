#pragma once
#include <atomic>

// Timing record of the link worker. Times are seconds on the one monotonic clock
// of the link (see link_clock.h).
struct SysTick {
    std::atomic<double> COM_WRITE_S{0.0};     // time of the last command cycle; 0 makes the next one fire at once
    std::atomic<double> COM_WRITE_SAVE{0.0};  // copy of the last write time set by a logged send
    double COM_REV_S = 0.0;                   // arrival time of the last received bytes (worker only)
    double SYS_S = 0.0;                       // "now" sampled by the worker (worker only)
    double CMD_CYCLE = 0.5;                   // command cycle in force (worker only)
};
