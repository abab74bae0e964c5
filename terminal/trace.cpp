/*
 * Prints UTF-8 lines to standard output until a process-wide flag silences them.
 */
#include "terminal/trace.h"

#include <QByteArray>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
// Only the variable's presence counts, so even "0" silences.
std::atomic<bool> silenced{std::getenv("SENSOR_ASSISTANT_QUIET") != nullptr};
}

void silence_trace() { silenced = true; }

bool tracing() { return !silenced.load(std::memory_order_relaxed); }

void trace(const QString &line)
{
    if (!tracing())
        return;
    const QByteArray text = line.toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    // When stdout is a pipe, lines would otherwise sit in its buffer.
    std::fflush(stdout);
}
