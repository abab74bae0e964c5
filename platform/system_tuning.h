#pragma once

// Process and thread settings that only some systems offer; elsewhere each call does
// nothing. The system calls behind it live in system_tuning_posix.cpp and
// system_tuning_win.cpp.
namespace platform {

// The calling thread's timers fire on time to the microsecond (Linux groups timer
// expiries by up to 50 us by default, which a 1 ms deadline notices).
void tighten_timer_slack();

// Returns freed heap memory to the system where the allocator keeps it otherwise (glibc
// keeps the holes of freed blocks), so a long-running process does not keep its peak size.
void release_free_memory();

}  // namespace platform
