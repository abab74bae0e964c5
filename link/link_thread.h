#pragma once
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class QObject;
class QSerialPort;
class QTimer;
class LinkWorker;

// The thread that owns the serial port, running an event loop. It serves requests from
// other threads (open, close, write) and, while the link run flag is set, runs the link
// worker's passes: a pass follows at once when bytes were read, when bytes arrive
// (readyRead), when wake() is called, and at the pass's next deadline (a precise timer).
// Between those the thread sleeps. An error that means the port is gone is latched
// when the port reports it and closes the port in the next turn of the loop.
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

    // Link thread: hands `bytes` to the running link worker, which sends them once the line
    // is quiet. False when no worker runs (then nothing is received either).
    bool send_when_quiet(const QByteArray &bytes);

    void request_worker();
    bool worker_running() const { return worker_running_.load(); }
    int workers_started() const { return workers_started_.load(); }

    // Link thread only.
    QSerialPort *port() const { return port_; }
    bool on_link_thread() const { return QThread::currentThread() == this; }
    void stop();

    // Brings the next pass forward to now (any thread): a flag changed.
    void wake();

protected:
    void run() override;

private:
    // Link thread.
    void serve_requests();
    void start_worker_if_wanted();
    void run_pass();
    void wait_for_next_pass(double seconds);
    void port_error_latched();
    // Any thread: one pass (or request service) queued on the loop at most.
    void queue_service();

    const std::atomic<int> &run_flag_;
    QSerialPort *port_ = nullptr;
    // Lives on the link thread: requests, wake-ups and the port's signals run there.
    std::unique_ptr<QObject> loop_context_;
    QTimer *pass_timer_ = nullptr;
    LinkWorker *worker_ = nullptr;

    QMutex mutex_;
    QWaitCondition done_;
    std::deque<std::function<void()>> jobs_;
    bool quit_ = false;
    bool worker_wanted_ = false;

    std::atomic<bool> service_queued_{false};
    bool port_lost_ = false;  // link thread: the port reported that it is gone
    int read_errors_ = 0;     // link thread: ReadErrors since the last byte read

    std::atomic<bool> worker_running_{false};
    std::atomic<int> workers_started_{0};
};
