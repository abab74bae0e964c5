#pragma once
#include "link/link_flags.h"
#include "link/port_name_lock.h"
#include "link/port_open_failure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class LinkThread;
class LinkWorker;
class PortEnumeration;
class SingalBoxSignals;
struct SysTick;
class WorkerSnapshot;

// The serial port manager. The port itself lives on the link thread, which creates,
// opens, reads, writes and closes it; calls from the GUI thread become requests that
// the link thread carries out between two passes of the link worker, so every port
// operation is serialised there.
class UartCom {
public:
    // The link worker runs while `run_flag` holds 1. The window has one link and uses the
    // global flag; a program serving several ports gives each link a flag of its own.
    UartCom(WorkerSnapshot &snapshot, SysTick &tick, const std::atomic<int> &run_flag = com_open_flag);
    ~UartCom();
    UartCom(const UartCom &) = delete;
    UartCom &operator=(const UartCom &) = delete;

    // Objects that are created after the port manager.
    void attach(SingalBoxSignals *bridge);

    // Enumeration: 1 if the port list changed (then com_list holds the new list), else 0.
    int find_comport();
    QStringList com_list;

    void uart_parameter_set(const QString &name, const QString &baud);
    int open_comport(const QString &name, const QString &baud);
    // Why the last open failed; none after a successful one.
    PortOpenFailure last_open_failure() const { return open_failure_.load(); }
    void close_comport();
    // Drops the bytes waiting on the open port: replies meant for whoever held it before.
    void clear_input();
    bool is_open() const { return port_open_.load(); }
    QString port_name() const;
    // Successful opens since start (a re-open counts), for diagnostics.
    int open_count() const { return open_count_.load(); }

    // Link thread only: the bytes waiting now, or (0, empty).
    std::pair<int, QByteArray> rev_data();

    // Any thread. Logs the command on tabs 0, 1 and 3, then writes it; in single-wire
    // mode the echo is read back and discarded. From another thread the bytes are handed
    // to the link thread and this call returns at once; they go out (and are logged) once
    // the line has been quiet 3.5 characters, as the command cycle's requests do.
    void send_data(const QByteArray &bytes);

    // Ends a wait of the link thread between passes (a flag changed).
    void wake();

    // Starts the link worker on the link thread unless one runs already.
    void start_worker();
    bool worker_running() const;
    int workers_started() const;

    std::atomic<int> com_tx_sum{0};
    std::atomic<int> com_rx_sum{0};
    std::atomic<int> rx_switch{0};

    // The frame being assembled (link worker only).
    QByteArray com_rx_buf;
    int com_rx_cnt = 0;

    // Called on the link thread when the open port was lost (hang-up or error on its
    // descriptor) and has been closed; the argument is the port's name. Set by the
    // application, which hands it to the window.
    std::function<void(const QString &)> on_port_lost;

    // Every byte both ways, for a trace: the bytes handed to the port (`sent`) and the
    // bytes read from it, with the link clock's time. Called on the thread that sends or
    // reads; set before the port opens.
    std::function<void(double time, const QByteArray &bytes, bool sent)> on_wire;

    // The worker that the link thread runs while the run flag is set.
    void set_worker(LinkWorker *worker);
    // Stops and joins the link thread (before the objects it uses go away).
    void shutdown();

private:
    friend class LinkThread;
    void log_send(const QByteArray &bytes);
    void write_on_link_thread(const QByteArray &bytes);
    friend class LinkWorker;
    // Link thread: the open port failed for good (hang-up, device gone).
    void lose_port();

    WorkerSnapshot &snapshot_;
    SysTick &tick_;
    SingalBoxSignals *signals_ = nullptr;
    std::atomic<bool> port_open_{false};
    std::atomic<int> open_count_{0};
    std::atomic<PortOpenFailure> open_failure_{PortOpenFailure::none};
    QString opened_name_;                           // written on the link thread while the GUI waits for it
    PortNameLock name_lock_;                        // link thread: held while the port is open
    bool close_releases_lock_ = false;              // link thread: the port's close is hooked
    std::unique_ptr<PortEnumeration> enumeration_;  // GUI thread
    std::unique_ptr<LinkThread> thread_;
};
