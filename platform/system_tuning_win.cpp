#include "platform/system_tuning.h"

namespace platform {

// Windows timers are not coalesced per thread, and its heap returns free pages itself.
void tighten_timer_slack() {}

void release_free_memory() {}

}  // namespace platform
