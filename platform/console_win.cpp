#include "platform/console.h"

#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <io.h>
#include <windows.h>

namespace {

// The console calls its control handler on a thread of its own: the handler only
// queues the call to the context's event loop.
QMutex interrupt_mutex;
QPointer<QObject> interrupt_context;
std::function<void()> interrupt_handler;

BOOL WINAPI on_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: {
        QMutexLocker lock(&interrupt_mutex);
        if (!interrupt_context)
            return FALSE;
        const auto handler = interrupt_handler;
        QMetaObject::invokeMethod(interrupt_context.data(), handler, Qt::QueuedConnection);
        return TRUE;
    }
    default: return FALSE;
    }
}

HANDLE console_of(std::FILE *stream) { return HANDLE(_get_osfhandle(_fileno(stream))); }

}  // namespace

namespace platform {

void catch_interrupts(QObject *context, std::function<void()> handler)
{
    {
        QMutexLocker lock(&interrupt_mutex);
        interrupt_context = context;
        interrupt_handler = std::move(handler);
    }
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool is_terminal(std::FILE *stream) { return _isatty(_fileno(stream)) != 0; }

int terminal_columns(std::FILE *stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!is_terminal(stream) || !GetConsoleScreenBufferInfo(console_of(stream), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool ansi_terminal(std::FILE *stream)
{
    if (!is_terminal(stream))
        return false;
    const HANDLE console = console_of(stream);
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode))
        return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
        || SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace platform
