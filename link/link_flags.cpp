/*
 * Defines the run flag shared between threads, initially 0 for stopped.
 */
#include "link/link_flags.h"

std::atomic<int> com_open_flag{0};
