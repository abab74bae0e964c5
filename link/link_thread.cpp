#include "link/link_thread.h"

#include "link/link_state_guard.h"
#include "link/link_worker.h"
#include "platform/system_tuning.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>
#include <cmath>

namespace {

// Qt's timers count whole milliseconds: the rest of a wait shorter than one is slept
// through, so a frame closes and a cycle fires within the pass deadline's microseconds.
constexpr double kTimerStep = 0.001;

// An open port is gone when it reports ResourceError (unplugged), or ReadError twice
// with no byte read between: a hung-up pseudo-terminal stays readable for ever and fails
// every read, so the next turn of the loop reports it again at once, while a single
// ReadError is also what a read notification says after the pass's own read took the
// bytes first (nothing left to read).
constexpr int kReadErrorsOfALostPort = 2;

}  // namespace

LinkThread::LinkThread(const std::atomic<int> &run_flag)
    : run_flag_(run_flag),
      loop_context_(std::make_unique<QObject>())
{
#ifdef Q_OS_UNIX
    // Threads started from now on get Qt's plain Unix event loop instead of glib's, whose
    // wake-ups for queued requests have a tail of milliseconds; the window's own thread
    // keeps glib's.
    if (qEnvironmentVariableIsEmpty("QT_NO_THREADED_GLIB"))
        qputenv("QT_NO_THREADED_GLIB", "1");
#endif
    setObjectName(QStringLiteral("link"));
    loop_context_->moveToThread(this);
}

LinkThread::~LinkThread() { stop(); }

void LinkThread::stop()
{
    {
        QMutexLocker lock(&mutex_);
        quit_ = true;
    }
    quit();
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
        done_.wakeAll();
    });
    queue_service();
    while (!done)
        done_.wait(&mutex_);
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
    queue_service();
}

bool LinkThread::send_when_quiet(const QByteArray &bytes)
{
    QMutexLocker lock(&mutex_);
    LinkWorker *worker = worker_running_.load() ? worker_ : nullptr;
    lock.unlock();
    if (!worker)
        return false;
    worker->send_when_quiet(bytes);
    return true;
}

void LinkThread::request_worker()
{
    QMutexLocker lock(&mutex_);
    worker_wanted_ = true;
    queue_service();
}

void LinkThread::wake() { queue_service(); }

void LinkThread::queue_service()
{
    if (service_queued_.exchange(true))
        return;
    // Queued before the loop runs, the call waits for its first turn.
    QMetaObject::invokeMethod(
        loop_context_.get(),
        [this] {
            service_queued_ = false;
            run_pass();
        },
        Qt::QueuedConnection);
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

void LinkThread::start_worker_if_wanted()
{
    QMutexLocker lock(&mutex_);
    // A running worker serves any later open as well.
    const bool start = worker_wanted_ && run_flag_.load() == 1 && worker_ && !worker_running_.load() && !quit_;
    worker_wanted_ = false;
    if (!start)
        return;
    worker_running_ = true;
    ++workers_started_;
    lock.unlock();
    worker_->begin();
}

void LinkThread::run_pass()
{
    serve_requests();
    if (!port_ || !port_->isOpen())
        read_errors_ = 0;  // the count belongs to one opening of the port
    if (port_lost_) {
        port_lost_ = false;
        read_errors_ = 0;
        port_error_latched();
    }
    start_worker_if_wanted();
    if (!worker_running_.load())
        return;
    {
        QMutexLocker lock(&mutex_);
        if (quit_)
            return;
    }
    if (run_flag_.load() != 1) {
        worker_running_ = false;
        pass_timer_->stop();
        return;
    }
    wait_for_next_pass(worker_->read_com_data_pass());
}

void LinkThread::wait_for_next_pass(double seconds)
{
    if (seconds >= kTimerStep) {
        pass_timer_->start(int(seconds / kTimerStep));
        return;
    }
    if (seconds > 0)
        QThread::usleep(static_cast<unsigned long>(std::lround(seconds * 1e6)));
    pass_timer_->start(0);
}

void LinkThread::port_error_latched()
{
    if (!port_ || !port_->isOpen())
        return;
    QMutexLocker lock(&mutex_);
    LinkWorker *worker = worker_;
    lock.unlock();
    if (worker)
        worker->port_hung_up();
    else
        port_->close();
}

void LinkThread::run()
{
    // Deadlines of a millisecond or less.
    platform::tighten_timer_slack();
    QObject &context = *loop_context_;
    QTimer pass_timer;
    pass_timer.setSingleShot(true);
    pass_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pass_timer, &QTimer::timeout, &context, [this] { run_pass(); });
    QSerialPort port;
    QObject::connect(&port, &QSerialPort::readyRead, &context, [this, &pass_timer] {
        read_errors_ = 0;
        // The pass runs in the loop's next turn, not inside the port's own notification. A
        // timer due now costs no wake-up: a queued call would write to and read from the
        // loop's wake-up descriptor for every frame.
        if (worker_running_.load())
            pass_timer.start(0);
    });
    QObject::connect(&port, &QSerialPort::errorOccurred, &context, [this](QSerialPort::SerialPortError error) {
        // Latched here, acted on in the next pass: the port is not closed inside its own
        // notification.
        if (!port_ || !port_->isOpen())
            return;
        if (error == QSerialPort::ReadError)
            ++read_errors_;
        if (error == QSerialPort::ResourceError || read_errors_ >= kReadErrorsOfALostPort) {
            port_lost_ = true;
            queue_service();
        }
    });
    port_ = &port;
    pass_timer_ = &pass_timer;
    {
        QMutexLocker lock(&mutex_);
        if (!quit_) {
            lock.unlock();
            exec();
        }
    }
    worker_running_ = false;
    serve_requests();
    if (port.isOpen())
        port.close();
    pass_timer_ = nullptr;
    port_ = nullptr;
}
