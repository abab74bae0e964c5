#include "platform/window_output.h"

namespace platform {

// A program started from the desktop menu has its output sent to the session's log.
bool connect_window_output() { return true; }

}  // namespace platform
