#include "link/link_thread.h"

#include "link/link_state_guard.h"
#include "link/link_worker.h"

#include <QSerialPort>
#include <cmath>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

LinkThread::LinkThread(const std::atomic<int> &run_flag)
    : run_flag_(run_flag),
      wake_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    setObjectName(QStringLiteral("link"));
}

LinkThread::~LinkThread()
{
    stop();
    if (wake_fd_ >= 0)
        ::close(wake_fd_);
}

void LinkThread::wake()
{
    const uint64_t one = 1;
    if (wake_fd_ >= 0) [[maybe_unused]]
        const auto n = ::write(wake_fd_, &one, sizeof one);
}

void LinkThread::stop()
{
    {
        QMutexLocker lock(&mutex_);
        quit_ = true;
        wake_.wakeAll();
    }
    wake();
    wait();
}

void LinkThread::set_worker(LinkWorker *worker)
{
    QMutexLocker lock(&mutex_);
    worker_ = worker;
}

int LinkThread::call(const std::function<int()> &job)
{
    // The link thread takes the link state lock in every pass: waiting for it here while
    // holding that lock would freeze both threads.
    if (LinkStateHeld::on_this_thread() && !on_link_thread())
        qFatal("waited for the link thread while holding the link state lock");
    if (on_link_thread() || !isRunning())
        return job();
    int result = 0;
    bool done = false;
    QMutexLocker lock(&mutex_);
    jobs_.push_back([&] {
        const int r = job();
        QMutexLocker inner(&mutex_);
        result = r;
        done = true;
        wake_.wakeAll();
    });
    wake_.wakeAll();
    wake();
    while (!done)
        wake_.wait(&mutex_);
    return result;
}

void LinkThread::post(std::function<void()> job)
{
    if (on_link_thread()) {
        job();
        return;
    }
    QMutexLocker lock(&mutex_);
    jobs_.push_back(std::move(job));
    wake_.wakeAll();
    wake();
}

void LinkThread::request_worker()
{
    QMutexLocker lock(&mutex_);
    worker_wanted_ = true;
    wake_.wakeAll();
    wake();
}

void LinkThread::serve_requests()
{
    for (;;) {
        std::function<void()> job;
        {
            QMutexLocker lock(&mutex_);
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void LinkThread::run()
{
    // Deadlines of a millisecond or less: no timer slack on this thread.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    QSerialPort port;
    port_ = &port;
    for (;;) {
        serve_requests();
        {
            QMutexLocker lock(&mutex_);
            if (quit_)
                break;
            const bool start = worker_wanted_ && run_flag_.load() == 1 && worker_;
            worker_wanted_ = false;
            if (!start) {
                if (jobs_.empty())
                    wake_.wait(&mutex_);
                continue;
            }
        }
        run_worker();
    }
    serve_requests();
    if (port.isOpen())
        port.close();
    port_ = nullptr;
}

void LinkThread::run_worker()
{
    worker_running_ = true;
    ++workers_started_;
    worker_->begin();
    for (;;) {
        serve_requests();
        {
            QMutexLocker lock(&mutex_);
            if (quit_)
                break;
            worker_wanted_ = false;  // this worker serves any later open as well
        }
        if (run_flag_.load() != 1)
            break;
        const double idle = worker_->read_com_data_pass();
        if (idle > 0 && !wait_for_bytes(idle))
            worker_->port_hung_up();
    }
    worker_running_ = false;
}

bool LinkThread::wait_for_bytes(double seconds)
{
    {
        QMutexLocker lock(&mutex_);
        if (!jobs_.empty() || quit_)
            return true;
    }
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {-1, POLLIN, 0}};
    if (port_ && port_->isOpen()) {
        // Bytes already taken into the port's buffer need no wait.
        if (port_->bytesAvailable() > 0)
            return true;
        fds[1].fd = int(port_->handle());
    }
    const double whole = std::floor(seconds);
    const timespec timeout{time_t(whole), long((seconds - whole) * 1e9)};
    if (ppoll(fds, 2, &timeout, nullptr) <= 0)
        return true;
    if (fds[0].revents & POLLIN) {
        uint64_t count = 0;
        [[maybe_unused]] const auto n = ::read(wake_fd_, &count, sizeof count);
    }
    // A hung-up descriptor stays "ready" for ever: waiting on it again would spin.
    // A hung-up descriptor stays "ready" for ever (a pseudo-terminal whose other end
    // closed reports POLLIN with it, and reads nothing): waiting on it again would spin.
    return !(fds[1].revents & (POLLHUP | POLLERR | POLLNVAL));
}
