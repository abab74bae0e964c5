#pragma once
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <atomic>
#include <optional>

// Values of window controls that the link worker needs. The GUI thread keeps them
// current whenever a control changes; the worker never reads a widget.
struct SnapshotValues {
    // Tab 0: trigger period (seconds) and module address in effect.
    double sendcmd_cycle = 0.5;
    int slave_addr = 1;

    // Tab 1: slave address and time-out fields; empty when the field holds no whole number.
    std::optional<int> modbus_slave_addr = 1;
    std::optional<int> modbus_timeout_ms = 500;

    // Tab 2: threshold field, polarity choice, clock divisor.
    QString threshold_text = QStringLiteral("1000");
    int polarity_index = 0;
    int divisor = 16;

    // Tab 3: period field, send text and its options, expected reply.
    std::optional<int> tab3_period_ms = 100;
    QString tx_text;
    bool hex_send = false;
    bool add_verify = false;
    QString verify_kind = QStringLiteral("ADD8");
    bool hex_show = false;
    bool stop_on_receive = false;
    QString expected_reply = QStringLiteral("12345678");

    int language_mode = 0;
    int baud = 9600;  // the connection speed chosen in the top bar
};

class WorkerSnapshot {
public:
    // Shared flags read on every pass: atomics rather than copies.
    std::atomic<int> select_tab{0};
    std::atomic<int> tab0_mode{0};
    std::atomic<bool> single_wire{false};

    SnapshotValues values() const
    {
        QMutexLocker lock(&mutex_);
        return values_;
    }

    template <typename Fn> void update(Fn &&change)
    {
        QMutexLocker lock(&mutex_);
        change(values_);
    }

private:
    mutable QMutex mutex_;
    SnapshotValues values_;
};
