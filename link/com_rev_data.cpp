#include "link/com_rev_data.h"

#include "link/singal_signals.h"
#include "link/sys_tick.h"
#include "link/uart_com.h"
#include "link/worker_snapshot.h"

ComRevData::ComRevData(WorkerSnapshot &snapshot, SysTick &tick) : snapshot_(snapshot), tick_(tick) {}

void ComRevData::attach(UartCom *uart, SingalBoxSignals *bridge)
{
    uart_ = uart;
    signals_ = bridge;
    if (uart)
        CMD_Send_Falg.set_waker([uart] { uart->wake(); });
}

void ComRevData::send(const QByteArray &bytes)
{
    if (uart_)
        uart_->send_data(bytes);
}

double ComRevData::command_cycle(int tab, double in_force) const
{
    const SnapshotValues v = snapshot_.values();
    auto millis = [in_force](const std::optional<int> &ms) { return ms ? *ms / 1000.0 : in_force; };
    switch (tab) {
    case 0: return v.sendcmd_cycle;
    case 1: return millis(v.modbus_timeout_ms);
    case 2: {
        QMutexLocker lock(&link_state_lock);
        return frequency.frequency_flag == 1 ? 1.0 : 0.1;
    }
    case 3: return millis(v.tab3_period_ms);
    case 5: return 0.5;
    default: return in_force;
    }
}

double ComRevData::silence_gap(int tab) const
{
    if (tab == 5)
        return 0.15;
    return 0.01;
}

void ComRevData::cmd_send_process()
{
    switch (snapshot_.select_tab.load()) {
    case 0: measurement_cycle(); break;
    case 1: modbus_cycle(); break;
    case 2: parameter_cycle(); break;
    case 3: assistant_cycle(); break;
    case 4:  // next bootloader packet
    case 5:  // waveform request
    default: break;
    }
}

void ComRevData::rev_data_analysis(const QByteArray &frame, int count)
{
    const QByteArray bytes = frame.left(count);
    switch (snapshot_.select_tab.load()) {
    case 0: measurement_reply(bytes); break;
    case 1: modbus_reply(bytes); break;
    case 2: parameter_reply(bytes); break;
    case 3: assistant_reply(bytes); break;
    case 4:  // bootloader reply
    case 5:  // waveform reply
    default: break;
    }
}
