/*
 * Wraps Linux's timer slack and glibc's heap trimming; elsewhere the functions are empty.
 */
#include "platform/system_tuning.h"

#ifdef __linux__
#include <malloc.h>
#include <sys/prctl.h>
#endif

namespace platform {

void tighten_timer_slack()
{
#ifdef __linux__
    // The slack is in nanoseconds; 0 would bring back the thread's default.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

void release_free_memory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace platform
