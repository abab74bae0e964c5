#include "fifo_watch.h"

#include <QFile>
#include <chrono>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testsupport {

FifoWatch::FifoWatch(const QString &fifo) : fifo_(fifo)
{
#ifdef Q_OS_UNIX
    thread_ = std::thread([this, name = QFile::encodeName(fifo_)] {
        while (!stop_.load()) {
            // Without a reader this fails at once (ENXIO); with one it succeeds.
            const int handle = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (handle >= 0) {
                ::close(handle);
                ++freed_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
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
