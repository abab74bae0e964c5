#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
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

// How a write that may block for ever ended: standard output into a pipe nobody reads,
// a FIFO that nobody opens.
struct BlockingWrite {
    enum class Status { written, failed, interrupted };
    Status status = Status::written;
    QString error;  // the system's reason when it failed
    bool written() const { return status == Status::written; }
};

// Writes all of `bytes` to the file behind `stream`, straight to its descriptor (the
// stream's own buffer stays unused), and waits until every byte was taken: a short write
// is no success. Once the user has interrupted the program (catch_interrupts), a write
// that does not end within a short grace is given up as interrupted, and so is every
// later write to the file it is stuck on; the stuck call ends with the program. A reader
// that has gone is a failure (a broken pipe), not the end of the program.
BlockingWrite write_all(std::FILE *stream, const QByteArray &bytes);

// Opens the FIFO or device at `path` for writing (a FIFO's open waits for a reader),
// writes all of `bytes` into it and closes it; given up on an interrupt as above.
BlockingWrite write_into(const QString &path, const QByteArray &bytes);

// True when `path` names the file standard output goes to: /dev/stdout, or the very file
// (terminal, pipe, regular file) it was redirected to.
bool names_standard_output(const QString &path);

// True when `stream` is an interactive terminal.
bool is_terminal(std::FILE *stream);

// Columns of the terminal `stream` writes to; 0 when it is no terminal or they are unknown.
int terminal_columns(std::FILE *stream);

// True when `stream` is a terminal that follows the ANSI escape sequences (cursor moves,
// colours). On Windows this turns the console's virtual-terminal mode on.
bool ansi_terminal(std::FILE *stream);

}  // namespace platform
