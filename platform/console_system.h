#pragma once
#include "platform/console.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdio>

// The system calls behind the console's blocking writes (console_output.cpp), one file
// per system family: console_posix.cpp, console_win.cpp.
namespace platform::console_system {

// True from the first interrupt on (catch_interrupts); set by the system's handler.
bool interrupt_latched();

// Run once on the thread that does the blocking calls, before the first.
void prepare_blocking_thread();

// Blocking: all of `bytes` to the file behind `stream`.
BlockingWrite write_stream(std::FILE *stream, const QByteArray &bytes);
// Blocking: opens `path` for writing, writes all of `bytes`, closes it. When `given_up`
// is set by the time the open returns, nothing is written.
BlockingWrite write_path(const QString &path, const QByteArray &bytes, const std::atomic<bool> &given_up);

// What a write goes to, the same text for two names of one file (a pipe behind both
// standard output and standard error, say), so that a write stuck on it stops the others.
QByteArray stream_target(std::FILE *stream);
QByteArray path_target(const QString &path);

}  // namespace platform::console_system
