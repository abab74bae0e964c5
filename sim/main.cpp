// sensor-sim: a virtual sensor on a pseudo-terminal, for trying the program without
// hardware. Prints the device path first, then runs until told to stop.
#include "sim/sim_cli.h"
#include "sim/sim_console.h"
#include "sim/virtual_sensor.h"

#include <QStringList>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

void print_line(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

// Reads stdin lines without blocking the signal watch; an ended stdin (started in the
// background) only stops the reading.
class LineReader {
public:
    // False at end of input.
    bool read_some(QStringList *lines)
    {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        pending_.append(buffer, int(n));
        int newline;
        while ((newline = pending_.indexOf('\n')) >= 0) {
            lines->append(QString::fromLocal8Bit(pending_.left(newline)));
            pending_.remove(0, newline + 1);
        }
        return true;
    }

private:
    QByteArray pending_;
};

}  // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const sim::CliResult cli = sim::parse_command_line(arguments);
    if (cli.help) {
        std::fputs(sim::command_line_help().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!cli.error.isEmpty()) {
        print_line(stderr, QStringLiteral("sensor-sim: ") + cli.error + QStringLiteral(" (see --help)"));
        return 2;
    }

    // Signals are taken from a descriptor; blocked before the I/O thread starts so that
    // it inherits the mask and never gets them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int signal_fd = ::signalfd(-1, &stop_signals, SFD_CLOEXEC);
    if (signal_fd < 0) {
        print_line(stderr, QStringLiteral("sensor-sim: signalfd failed"));
        return 1;
    }

    sim::VirtualSensor sensor;
    QString error;
    if (!sensor.start(cli.options, &error)) {
        print_line(stderr, QStringLiteral("sensor-sim: ") + error);
        ::close(signal_fd);
        return 1;
    }
    print_line(stdout, sensor.device_path());
    if (!sensor.link_path().isEmpty())
        print_line(stderr, QStringLiteral("sensor-sim: %1 -> %2").arg(sensor.link_path(), sensor.device_path()));

    LineReader reader;
    bool stdin_open = true;
    bool quit = false;
    while (!quit) {
        pollfd fds[2] = {{signal_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(fds, stdin_open ? 2 : 1, -1) < 0)
            continue;
        if (fds[0].revents & POLLIN)
            break;
        if (stdin_open && (fds[1].revents & (POLLIN | POLLHUP))) {
            QStringList lines;
            stdin_open = reader.read_some(&lines);
            for (const QString &line : lines) {
                QString output;
                if (sim::run_console_command(sensor, line, &output) == sim::ConsoleAction::Quit) {
                    quit = true;
                    break;
                }
                if (!output.isEmpty())
                    print_line(stdout, output);
            }
        }
    }
    sensor.stop();
    ::close(signal_fd);
    return 0;
}
