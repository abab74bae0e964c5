#pragma once
#include "link/link_state_guard.h"
#include "link/send_flag.h"
#include "protocols/frequency.h"
#include "protocols/modbus_rtu.h"
#include "protocols/reply_framing.h"
#include "protocols/switch_output.h"
#include "upgrade/download_file.h"
#include "upgrade/updata_pro.h"
#include "upgrade/upgrade_jobs.h"
#include "wave/wave_darw.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <functional>

class SingalBoxSignals;
struct SysTick;
class UartCom;
class WorkerSnapshot;

// Feature state that the window's handlers and the link worker both change.
struct LinkState {
    ModbusPolling modbus;             // tab 1: register sweep and write
    SwitchOutput switch_output;       // tab 2: threshold and polarity
    FrequencySelection frequency;     // tab 2: transducer frequency
    UpdataPro Download_Thread;        // tab 4: the bootloader engine
    DownloadFile dlfile_app;          // tab 4: the prepared packets of the image
    double start_program_time = 0.0;  // tab 4: the last click of the start/stop button
    double finsh_program_time = 0.0;  // tab 4: the end of the last programming run
    WaveDarw wave;                    // tab 5: request alternation and view mode
};

// The sensor protocol object: the builder dispatch and the parser dispatch of the link
// worker, by the current tab's row of the tab table (link/tab_table.h). A thin façade:
// each feature keeps its bytes and state in its own class, and its row functions live in
// the link file of that feature (com_rev_data_<feature>.cpp).
class ComRevData {
public:
    ComRevData(WorkerSnapshot &snapshot, SysTick &tick);

    // Objects created after this one.
    void attach(UartCom *uart, SingalBoxSignals *bridge);

    // 1: the command step runs in every pass; 0: the worker only receives.
    SendFlag CMD_Send_Falg;

    // The one way to the shared feature state: `change` runs with the link state lock held.
    // Never wait for the link thread inside it (the worker takes this lock in its passes);
    // the link thread refuses such a wait loudly.
    template <typename Fn> auto with_state(Fn &&change)
    {
        QMutexLocker lock(&link_state_lock_);
        const LinkStateHeld held;
        return change(state_);
    }
    template <typename Fn> auto with_state(Fn &&read) const
    {
        QMutexLocker lock(&link_state_lock_);
        const LinkStateHeld held;
        return read(static_cast<const LinkState &>(state_));
    }

    // Builder dispatch: the current tab's command, run when a command cycle fires.
    void cmd_send_process();
    // Parser dispatch: run for each closed frame.
    void rev_data_analysis(const QByteArray &frame, int count);
    // Command cycle of `tab` in seconds; `in_force` where the tab leaves it unchanged.
    double command_cycle(int tab, double in_force) const;
    // Silence that closes a frame on `tab`, in seconds.
    double silence_gap(int tab) const;
    // Where a reply ends on `tab` (link/tab_table.h).
    CompletionRule completion_rule(int tab) const;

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
    // Tab 2: the sensor refused the running switch-output setting. The window leaves it
    // unset and keeps repeating; sensor-cli stops on it. Run on the GUI thread.
    std::function<void(const SwitchRefusal &)> show_switch_refusal;

    // Row functions of the tab table, called with the link state lock held. Each is
    // defined in the link file of its feature.
    double cycle_in_force(double in_force) const { return in_force; }
    double short_gap() const;
    CompletionRule silence_only() const { return {}; }
    CompletionRule packet_replies() const { return {ReplyForm::Packet, std::nullopt}; }
    void no_command() {}
    void no_reply(const QByteArray &) {}

    double measurement_cycle_s(double in_force) const;  // tab 0
    CompletionRule measurement_replies() const;
    void measurement_cycle();
    void measurement_reply(const QByteArray &frame);
    double modbus_cycle_s(double in_force) const;  // tab 1
    CompletionRule modbus_replies() const;
    void modbus_cycle();
    void modbus_reply(const QByteArray &frame);
    double parameter_cycle_s(double in_force) const;  // tab 2
    CompletionRule parameter_replies() const { return {ReplyForm::Parameters, std::nullopt}; }
    void parameter_cycle();
    void parameter_reply(const QByteArray &frame);
    double assistant_cycle_s(double in_force) const;  // tab 3
    void assistant_cycle();
    void assistant_reply(const QByteArray &frame);
    double upgrade_cycle_s(double in_force) const;  // tab 4
    double upgrade_gap() const;
    void upgrade_cycle();
    void upgrade_reply(const QByteArray &frame);
    double wave_cycle_s(double in_force) const;  // tab 5
    double wave_gap() const;
    void wave_cycle();
    void wave_reply(const QByteArray &frame);

private:
    void send(const QByteArray &bytes);
    // Carries out what the bootloader engine asked of the link, in order.
    void run_upgrade_steps(const QList<LinkStep> &steps);

    mutable QMutex link_state_lock_;
    LinkState state_;

    WorkerSnapshot &snapshot_;
    SysTick &tick_;
    UartCom *uart_ = nullptr;
    SingalBoxSignals *signals_ = nullptr;
    int modbus_opening_ = 0;  // the port opening the sweep's last request went out on
};
