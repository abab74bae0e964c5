#include "fifo_watch.h"

#include <QFile>
#include <chrono>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testsupport {

FifoWatch::FifoWatch(const QString &fifo, Side side)
{
#ifdef Q_OS_UNIX
    thread_ = std::thread([this, side, name = QFile::encodeName(fifo)] {
        // Writers: a reader of our own lets a writer in at once, and what it writes is taken.
        const int reader = side == Side::writers ? ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        char buffer[4096];
        while (!stop_.load()) {
            for (ssize_t n; reader >= 0 && (n = ::read(reader, buffer, sizeof buffer)) > 0;)
                taken_ += long(n);
            if (side == Side::readers) {
                // Without a reader this fails at once (ENXIO); with one waiting it succeeds.
                const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) {
                    ::close(writer);
                    ++freed_;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (reader >= 0)
            ::close(reader);
    });
#else
    Q_UNUSED(fifo);
    Q_UNUSED(side);
#endif
}

FifoWatch::~FifoWatch()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

bool make_fifo(const QString &path)
{
#ifdef Q_OS_UNIX
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
#else
    Q_UNUSED(path);
    return false;
#endif
}

}  // namespace testsupport
