#pragma once

// Where a windowed program's standard output and error go. On Windows the window program
// is built as a windowed one, which has no console of its own: started from a console
// (cmd, PowerShell) it writes into that console, in UTF-8; with its output redirected (a
// file, a pipe) it writes there; started from the menu or the Explorer its output reaches
// no one. On other systems the streams are the ones the program was given. The system
// calls behind it live in window_output_posix.cpp and window_output_win.cpp.
namespace platform {

// Connects standard output and error to where the program was started from, as above.
// True when standard output reaches a console, a file or a pipe.
bool connect_window_output();

}  // namespace platform
