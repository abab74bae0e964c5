#pragma once
#include "link/link_state.h"
#include "link/link_state_guard.h"
#include "link/send_flag.h"
#include "protocols/reply_framing.h"
#include "protocols/switch_output.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <functional>

class SingalBoxSignals;
struct SysTick;
struct TabLink;
struct TabView;
class UartCom;
class WorkerSnapshot;

// The sensor protocol object: the builder dispatch and the parser dispatch of the link
// worker, by the current tab's row of the tab table (link/tab_table.h). A thin façade:
// each feature keeps its bytes and state in its own class, and its row of the tab table
// lives in the link file of that feature (tab_<feature>.cpp).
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

private:
    // What the current row functions reach; taken with the link state lock held.
    TabLink link();
    TabView view() const;

    mutable QMutex link_state_lock_;
    LinkState state_;

    WorkerSnapshot &snapshot_;
    SysTick &tick_;
    UartCom *uart_ = nullptr;
    SingalBoxSignals *signals_ = nullptr;
};
