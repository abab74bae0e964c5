#pragma once
#include <atomic>

// Link run flag: 1 while the link worker shall run. Set by a successful open through
// the open/close button; cleared by closing, by a failed re-open and when the open
// port vanishes.
extern std::atomic<int> com_open_flag;
