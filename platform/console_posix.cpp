#include "platform/console.h"

#include <QPointer>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The self-pipe: the signal handler writes a byte, the event loop reads it.
int signal_pipe[2] = {-1, -1};

void on_signal(int)
{
    const char one = 1;
    [[maybe_unused]] const auto n = ::write(signal_pipe[1], &one, 1);
}

bool open_signal_pipe()
{
    if (signal_pipe[0] >= 0)
        return true;
    if (::pipe(signal_pipe) != 0)
        return false;
    for (const int fd : signal_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

}  // namespace

namespace platform {

void catch_interrupts(QObject *context, std::function<void()> handler)
{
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

}  // namespace platform
