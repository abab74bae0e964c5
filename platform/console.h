#pragma once
#include <QObject>
#include <cstdio>
#include <functional>

// What a command-line program needs from the console it runs in. The system calls
// behind it live in console_posix.cpp and console_win.cpp.
namespace platform {

// Calls `handler` on `context`'s thread once the user interrupts the program: Ctrl-C or
// a termination request (SIGINT, SIGTERM; on Windows Ctrl-C, Ctrl-Break, the console
// closing). Each interrupt calls it again. The handler is called from the event loop,
// never from inside a signal handler.
void catch_interrupts(QObject *context, std::function<void()> handler);

// True when `stream` is an interactive terminal.
bool is_terminal(std::FILE *stream);

// Columns of the terminal `stream` writes to; 0 when it is no terminal or they are unknown.
int terminal_columns(std::FILE *stream);

// True when `stream` is a terminal that follows the ANSI escape sequences (cursor moves,
// colours). On Windows this turns the console's virtual-terminal mode on.
bool ansi_terminal(std::FILE *stream);

}  // namespace platform
