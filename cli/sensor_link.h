#pragma once
#include "link/link_assembly.h"
#include "link/singal_signals.h"
#include "link/tab_table.h"
#include "link/worker_snapshot.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

// One serial link without a window: the port on its own link thread, the link worker
// and the protocol engines, exactly as the window drives them, with a run flag of its
// own so that several links can work side by side in one process. The bridge's
// signals arrive on the thread that created the link (queued).
class SensorLink : public QObject {
    Q_OBJECT
public:
    explicit SensorLink(QObject *parent = nullptr);
    ~SensorLink() override;

    // Opens `port` at `baud` and starts the link worker. False when the port cannot be
    // opened; open_failure() then says why.
    bool open(const QString &port, int baud);
    void close();
    bool is_open() const { return parts_.uart.is_open(); }
    PortOpenFailure open_failure() const { return parts_.uart.last_open_failure(); }
    // Why the port did not open, as one line for the user.
    QString open_failure_text() const;
    QString port() const { return port_; }
    // The device the port name stands for, links followed.
    QString device() const { return device_; }
    // The connection speed it was opened with.
    int baud() const { return baud_; }

    // What selecting a tab in the window does to the worker: the dispatch follows the
    // tab, and nothing goes out until the job sets the send flag.
    void select_tab(TabId tab);

    // Emits wire() for every byte from now on; call before open().
    void trace_wire();

    // Starts or stops the current tab's command cycle.
    void set_sending(bool on) { parts_.rev.CMD_Send_Falg = on ? 1 : 0; }
    bool sending() const { return parts_.rev.CMD_Send_Falg.load() == 1; }

    WorkerSnapshot snapshot;
    SingalBoxSignals bridge;

signals:
    // The open port hung up or vanished (the link has closed it).
    void port_lost(const QString &port);
    // A reading that sets the first display alone (the Orvek request).
    void first_reading(int value);
    // Every byte both ways, once trace_wire() is on; `time` on the link clock.
    void wire(double time, const QByteArray &bytes, bool sent);

public:
    // The feature state the engines share with the link thread, under the link state lock
    // (never wait for the link inside `fn`).
    template <typename Fn> auto with_state(Fn &&fn) { return parts_.rev.with_state(std::forward<Fn>(fn)); }
    template <typename Fn> auto with_state(Fn &&fn) const
    {
        return static_cast<const ComRevData &>(parts_.rev).with_state(std::forward<Fn>(fn));
    }
    // Requests written since the port opened.
    int sent_count() const { return parts_.uart.com_tx_sum.load(); }
    // Writes `bytes` at once, outside the command cycle.
    void send(const QByteArray &bytes) { parts_.uart.send_data(bytes); }
    // Run on this object's thread when a frequency operation ends without a reply to
    // show, or when the sensor refuses a switch-output setting; none: not told.
    void set_frequency_end(std::function<void(const FreValues &)> show);
    void set_switch_refusal(std::function<void(const SwitchRefusal &)> show);

private:
    std::atomic<int> run_flag_{0};
    QString port_;
    QString device_;
    int baud_ = 0;
    LinkAssembly parts_;
};
