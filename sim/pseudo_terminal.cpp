/*
 * Creates a raw pseudo-terminal pair, moves bytes through its master end and maintains a symlink
 * to a given target. open() has to succeed before the I/O calls can do anything; without a master
 * descriptor they return at once with nothing, false or 0. The master is non-blocking, so reads
 * take what is there and writes do their own waiting. SymlinkGuard works independently and
 * remembers the path of the link it made, so that it can remove it later.
 */
#include "sim/pseudo_terminal.h"

#include "sim/line_rate.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

// Reads errno, so it has to run before another call can change it.
QString errno_text(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool make_raw(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    // A blocking read returns as soon as one byte is there, with no timer.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

PseudoTerminal::~PseudoTerminal() { close(); }

bool PseudoTerminal::open(QString *error)
{
    close();
    auto fail = [&](const char *what) {
        // The message is built before close(), which may overwrite errno.
        if (error)
            *error = errno_text(what);
        close();
        return false;
    };
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        return fail("posix_openpt");
    if (::grantpt(master_) != 0)
        return fail("grantpt");
    // The slave cannot be opened while it is locked, so this comes before the open below.
    if (::unlockpt(master_) != 0)
        return fail("unlockpt");
    char name[256] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0)
        return fail("ptsname");
    slave_path_ = QString::fromLocal8Bit(name);

    // The slave's line settings outlive this open: a fresh slave would echo and
    // translate bytes until the program configures it. Opening and closing it once
    // also puts the master into its "nobody listening" state from the start.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        return fail("open slave");
    const bool slave_raw = make_raw(slave);
    ::close(slave);
    if (!slave_raw)
        return fail("raw mode of slave");
    if (!make_raw(master_))
        return fail("raw mode of master");
    // Non-blocking mode lets read_available() stop at an empty line and write_all() apply its own
    // time-out.
    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail("non-blocking master");
    return true;
}

void PseudoTerminal::close()
{
    if (master_ >= 0)
        ::close(master_);
    // -1 is the closed state that the other methods test, and it makes a second close() harmless.
    // The slave path keeps its last value.
    master_ = -1;
}

bool PseudoTerminal::peer_present() const
{
    if (master_ < 0)
        return false;
    // The zero time-out only samples the state. poll reports a hang-up without being asked for it,
    // and waiting input does not count against the peer.
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

int PseudoTerminal::line_rate() const { return master_ >= 0 ? line_rate_of(master_) : 0; }

void PseudoTerminal::discard_queued()
{
    if (master_ >= 0)
        ::tcflush(master_, TCIOFLUSH);
}

QByteArray PseudoTerminal::read_available()
{
    QByteArray bytes;
    if (master_ < 0)
        return bytes;
    char buffer[4096];
    // Reads until the line is empty, so more than 4096 waiting bytes come back joined in one
    // array.
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;  // EAGAIN: drained; EIO: the slave went away
    }
    return bytes;
}

bool PseudoTerminal::write_all(const QByteArray &bytes, int timeout_ms)
{
    if (master_ < 0)
        return false;
    // The time-out runs from the last progress: a slow reader gets everything, a stalled
    // one (nobody reading) makes the write give up.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes; the next turn continues at `done`.
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += int(n);
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // With a time-out of 200 ms and the last progress 150 ms ago, this waits at most 50 ms.
        // The result of poll is not needed, because the next write shows whether there is room.
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, int(left.count()));
    }
    return true;
}

bool SymlinkGuard::make(const QString &link, const QString &target, QString *error)
{
    // The link made earlier goes first, so the object never holds more than one.
    remove();
    const QByteArray link_name = link.toLocal8Bit();
    struct stat st {};
    // lstat looks at the link itself. stat would follow it, so a dangling link would seem absent
    // and symlink() would then fail.
    if (::lstat(link_name.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            if (error)
                *error = QStringLiteral("%1 exists and is not a symlink").arg(link);
            return false;
        }
        ::unlink(link_name.constData());
    }
    if (::symlink(target.toLocal8Bit().constData(), link_name.constData()) != 0) {
        if (error)
            *error = errno_text("symlink");
        return false;
    }
    // Set only after success, so a failed make() leaves nothing for remove() to delete.
    link_ = link;
    return true;
}

void SymlinkGuard::remove()
{
    if (link_.isEmpty())
        return;
    const QByteArray link_name = link_.toLocal8Bit();
    struct stat st {};
    // Something else may have taken the path since; a regular file or directory there is left
    // alone.
    if (::lstat(link_name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(link_name.constData());
    link_.clear();
}

}  // namespace sim
