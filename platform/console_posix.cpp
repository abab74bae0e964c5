/*
 * Turns SIGINT and SIGTERM into a call on the Qt event loop, answers questions about terminals,
 * and carries out blocking writes through POSIX calls. The signal handler sets a flag and puts a
 * byte in a pipe; a socket notifier wakes on the pipe and runs the callback given to
 * catch_interrupts. Writes to a stream and to a path share one loop, which reports its outcome as
 * a BlockingWrite.
 */
#include "platform/console.h"
#include "platform/console_system.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The self-pipe: the signal handler writes a byte, the event loop reads it.
int signal_pipe[2] = {-1, -1};

// Set at the first interrupt, for the blocking writes (console_output.cpp), which run
// on a thread of their own while the event loop waits.
std::atomic<bool> interrupt_seen{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void on_signal(int)
{
    // write() may change errno while the interrupted code is about to read it, so the old value is
    // put back at the end.
    const int saved = errno;
    interrupt_seen = true;
    const char one = 1;
    // The pipe does not block: when it is full the byte is dropped, and the bytes already in it
    // still wake the event loop.
    [[maybe_unused]] const auto n = ::write(signal_pipe[1], &one, 1);
    errno = saved;
}

bool open_signal_pipe()
{
    // The pipe is made once and kept; a later call finds it open.
    if (signal_pipe[0] >= 0)
        return true;
    if (::pipe(signal_pipe) != 0)
        return false;
    // Close-on-exec keeps started programs from inheriting the pipe; non-blocking mode lets the
    // draining read in catch_interrupts end once the pipe is empty.
    for (const int fd : signal_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

platform::BlockingWrite failed(int error)
{
    platform::BlockingWrite result;
    result.status = platform::BlockingWrite::Status::failed;
    result.error = qt_error_string(error);
    return result;
}

platform::BlockingWrite write_descriptor(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 would leave `done` where it is and loop forever, so it counts as a
        // failure; it sets no errno, hence EIO.
        if (n <= 0)
            return failed(n < 0 ? errno : EIO);
        // A write may take only part: of 10 bytes, a first call that takes 4 leaves the other 6 to
        // the next.
        done += n;
    }
    return {};
}

QByteArray target_of(const struct stat &info)
{
    // Device and inode together identify a file whatever its name: device 5, inode 120 gives
    // "5:120".
    return QByteArray::number(qulonglong(info.st_dev)) + ':' + QByteArray::number(qulonglong(info.st_ino));
}

}  // namespace

namespace platform {

void catch_interrupts(QObject *context, std::function<void()> handler)
{
    // Without the pipe no handler is installed, and the signals keep the effect they had.
    if (!open_signal_pipe())
        return;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    auto *notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        char drained[16];
        // Three signals before the loop gets here leave three bytes; reading them all makes one
        // handler call of them.
        while (::read(signal_pipe[0], drained, sizeof drained) > 0) {}
        handler();
    });
}

bool is_terminal(std::FILE *stream) { return ::isatty(fileno(stream)) == 1; }

int terminal_columns(std::FILE *stream)
{
    winsize size{};
    return ::ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool ansi_terminal(std::FILE *stream) { return is_terminal(stream); }

bool names_standard_output(const QString &path)
{
    struct stat named {
    }, out{};
    // stat follows links, so a link to the file behind standard output matches too; a path that
    // cannot be looked up does not.
    return ::stat(QFile::encodeName(path).constData(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0
        && named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

namespace console_system {

bool interrupt_latched() { return interrupt_seen.load(); }

void prepare_blocking_thread()
{
    // A reader that has gone makes write() fail with EPIPE on this thread instead of
    // ending the program, which then closes its ports and says so.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // The mask belongs to the calling thread alone, so this has to run on the thread that writes.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
}

BlockingWrite write_stream(std::FILE *stream, const QByteArray &bytes)
{
    return write_descriptor(fileno(stream), bytes);
}

BlockingWrite write_path(const QString &path, const QByteArray &bytes, const std::atomic<bool> &given_up)
{
    int fd = -1;
    do {
        // Without O_CREAT the path must exist already. Opening a FIFO waits here until a reader
        // comes, which is why `given_up` is looked at only afterwards.
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failed(errno);
    BlockingWrite result =
        given_up ? BlockingWrite{BlockingWrite::Status::interrupted, QString()} : write_descriptor(fd, bytes);
    // An error from close replaces only a successful result, so an earlier failure keeps its own
    // reason.
    if (::close(fd) != 0 && errno != EINTR && result.written())
        result = failed(errno);
    return result;
}

QByteArray stream_target(std::FILE *stream)
{
    struct stat info {};
    return ::fstat(fileno(stream), &info) == 0 ? target_of(info)
                                               : QByteArray("fd ") + QByteArray::number(fileno(stream));
}

QByteArray path_target(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? target_of(info) : QFile::encodeName(path);
}

}  // namespace console_system

}  // namespace platform
