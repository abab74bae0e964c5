#pragma once
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class QSerialPort;
class LinkWorker;

// The thread that owns the serial port. It serves requests from other threads
// (open, close, write) and, while the link run flag is set, runs the link worker's
// passes; between passes it waits for bytes, never longer than the next deadline.
class LinkThread : public QThread {
public:
    // `run_flag`: the worker runs while it holds 1 (the window's is com_open_flag).
    explicit LinkThread(const std::atomic<int> &run_flag);
    ~LinkThread() override;

    void set_worker(LinkWorker *worker);

    // Runs `job` on the link thread and waits for it; on the link thread it runs at once.
    int call(const std::function<int()> &job);
    // Runs `job` on the link thread without waiting.
    void post(std::function<void()> job);

    void request_worker();
    bool worker_running() const { return worker_running_.load(); }
    int workers_started() const { return workers_started_.load(); }

    // Link thread only.
    QSerialPort *port() const { return port_; }
    bool on_link_thread() const { return QThread::currentThread() == this; }
    void stop();

    // Waits between passes until bytes arrive, a request or wake() comes, or
    // `seconds` pass, whichever is first. False when the port hung up or failed.
    bool wait_for_bytes(double seconds);
    // Ends such a wait early (any thread).
    void wake();

protected:
    void run() override;

private:
    void serve_requests();
    void run_worker();

    const std::atomic<int> &run_flag_;
    QSerialPort *port_ = nullptr;
    int wake_fd_ = -1;  // eventfd: requests and flag changes end a wait at once
    LinkWorker *worker_ = nullptr;

    QMutex mutex_;
    QWaitCondition wake_;
    std::deque<std::function<void()>> jobs_;
    bool quit_ = false;
    bool worker_wanted_ = false;

    std::atomic<bool> worker_running_{false};
    std::atomic<int> workers_started_{0};
};
