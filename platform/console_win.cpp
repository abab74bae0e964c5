#include "platform/console.h"
#include "platform/console_system.h"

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
// Set at the first interrupt, for the blocking writes (console_output.cpp).
std::atomic<bool> interrupt_seen{false};

BOOL WINAPI on_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: {
        interrupt_seen = true;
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

platform::BlockingWrite failed(DWORD error)
{
    platform::BlockingWrite result;
    result.status = platform::BlockingWrite::Status::failed;
    result.error = qt_error_string(int(error));
    return result;
}

platform::BlockingWrite write_handle(HANDLE handle, const QByteArray &bytes)
{
    if (handle == INVALID_HANDLE_VALUE)
        return failed(ERROR_INVALID_HANDLE);
    qint64 done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(handle, bytes.constData() + done, DWORD(bytes.size() - done), &n, nullptr))
            return failed(GetLastError());
        if (n == 0)
            return failed(ERROR_WRITE_FAULT);
        done += n;
    }
    return {};
}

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

// Windows names no file for standard output (CON is the console, not the stream).
bool names_standard_output(const QString &) { return false; }

namespace console_system {

bool interrupt_latched() { return interrupt_seen.load(); }

void prepare_blocking_thread() {}

BlockingWrite write_stream(std::FILE *stream, const QByteArray &bytes)
{
    return write_handle(console_of(stream), bytes);
}

BlockingWrite write_path(const QString &path, const QByteArray &bytes, const std::atomic<bool> &given_up)
{
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failed(GetLastError());
    BlockingWrite result =
        given_up ? BlockingWrite{BlockingWrite::Status::interrupted, QString()} : write_handle(handle, bytes);
    if (!CloseHandle(handle) && result.written())
        result = failed(GetLastError());
    return result;
}

// Standard output and standard error share a console or a pipe under one handle's file
// only as far as the handles tell; each is its own target here.
QByteArray stream_target(std::FILE *stream) { return QByteArray("fd ") + QByteArray::number(_fileno(stream)); }

QByteArray path_target(const QString &path) { return path.toUtf8(); }

}  // namespace console_system

}  // namespace platform
