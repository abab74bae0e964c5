#pragma once
#include "link/send_flag.h"
#include "protocols/frequency.h"
#include "protocols/modbus_rtu.h"
#include "protocols/switch_output.h"
#include <QByteArray>
#include <QMutex>
#include <atomic>
#include <functional>

class SingalBoxSignals;
struct SysTick;
class UartCom;
class WorkerSnapshot;

// The sensor protocol object: the builder dispatch and the parser dispatch of the
// link worker, by current tab (and measurement mode on tab 0). It is a thin façade:
// each feature keeps its bytes and state in its own class and is called from here.
class ComRevData {
public:
    ComRevData(WorkerSnapshot &snapshot, SysTick &tick);

    // Objects created after this one.
    void attach(UartCom *uart, SingalBoxSignals *bridge);

    // 1: the command step runs in every pass; 0: the worker only receives.
    SendFlag CMD_Send_Falg;

    // Guards feature state shared by GUI handlers and the worker. Never wait for the
    // link thread while holding it.
    mutable QMutex link_state_lock;

    // Builder dispatch: run when a command cycle fires (link state lock held).
    void cmd_send_process();
    // Parser dispatch: run for each closed frame (link state lock held).
    void rev_data_analysis(const QByteArray &frame, int count);

    // Command cycle of `tab` in seconds; `in_force` where the tab leaves it unchanged.
    // Tab 2 reads the frequency flag under the link state lock: call without holding it.
    double command_cycle(int tab, double in_force) const;
    // Silence that closes a frame on `tab`, in seconds.
    double silence_gap(int tab) const;

    // Feature state shared with GUI handlers (changed under link_state_lock).
    ModbusPolling modbus;          // tab 1: register sweep and write
    SwitchOutput switch_output;    // tab 2: threshold and polarity
    FrequencySelection frequency;  // tab 2: transducer frequency

    // Runs a display change on the GUI thread, for changes that the bridge has no
    // signal for. Set by the application; the job must only touch widgets.
    std::function<void(std::function<void()>)> post_to_gui;
    // The Orvek reading sets the first display alone (set by the application).
    std::function<void(int)> show_first_reading;
    // Tab 3: the expected reply unticks the periodic-send box (set by the application).
    std::function<void()> untick_periodic_send;
    // Tab 2: a frequency operation ended without a reply to show (given up, or stopped
    // because its send flag went off); rendered on the GUI thread (set by the application).
    std::function<void(const FreValues &)> show_frequency_end;

private:
    void send(const QByteArray &bytes);

    // Per-tab builders and parsers, each in the file of its feature.
    void measurement_cycle();  // tab 0
    void measurement_reply(const QByteArray &frame);
    void modbus_cycle();  // tab 1
    void modbus_reply(const QByteArray &frame);
    void parameter_cycle();  // tab 2
    void parameter_reply(const QByteArray &frame);
    void assistant_cycle();  // tab 3
    void assistant_reply(const QByteArray &frame);

    WorkerSnapshot &snapshot_;
    SysTick &tick_;
    UartCom *uart_ = nullptr;
    SingalBoxSignals *signals_ = nullptr;
};
