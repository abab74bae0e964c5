#include "link/link_thread.h"

#include "link/link_flags.h"
#include "link/link_worker.h"

#include <QSerialPort>
#include <chrono>
#include <cmath>
#include <thread>

namespace {
// Longest single wait: bounds how late a request or a changed flag is seen.
constexpr double kMaxWait = 0.002;
}

LinkThread::LinkThread()
{
    setObjectName(QStringLiteral("link"));
}

LinkThread::~LinkThread()
{
    stop();
}

void LinkThread::stop()
{
    {
        QMutexLocker lock(&mutex_);
        quit_ = true;
        wake_.wakeAll();
    }
    wait();
}

void LinkThread::set_worker(LinkWorker *worker)
{
    QMutexLocker lock(&mutex_);
    worker_ = worker;
}

int LinkThread::call(const std::function<int()> &job)
{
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
}

void LinkThread::request_worker()
{
    QMutexLocker lock(&mutex_);
    worker_wanted_ = true;
    wake_.wakeAll();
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
    QSerialPort port;
    port_ = &port;
    for (;;) {
        serve_requests();
        {
            QMutexLocker lock(&mutex_);
            if (quit_)
                break;
            const bool start = worker_wanted_ && com_open_flag.load() == 1 && worker_;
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
        if (com_open_flag.load() != 1)
            break;
        const double idle = worker_->read_com_data_pass();
        if (idle > 0)
            wait_for_bytes(idle);
    }
    worker_running_ = false;
}

void LinkThread::wait_for_bytes(double seconds)
{
    seconds = std::min(seconds, kMaxWait);
    if (port_ && port_->isOpen()) {
        const int whole_ms = int(std::floor(seconds * 1000.0));
        if (whole_ms >= 1) {
            port_->waitForReadyRead(whole_ms);
            return;
        }
    } else {
        // No port to wait on (a re-open failed): sleep, but wake for requests.
        QMutexLocker lock(&mutex_);
        if (jobs_.empty() && !quit_)
            wake_.wait(&mutex_, std::max<unsigned long>(1, (unsigned long)(seconds * 1000.0)));
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}
