#include "link/com_rev_data.h"

#include "protocols/cycle_limits.h"

#include "link/tab_table.h"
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

double ComRevData::short_gap() const { return kShortGap; }

double ComRevData::command_cycle(int tab, double in_force) const
{
    return with_state([&](const LinkState &) { return (this->*tab_row(tab).command_cycle)(in_force); });
}

double ComRevData::silence_gap(int tab) const
{
    return with_state([&](const LinkState &) { return (this->*tab_row(tab).silence_gap)(); });
}

CompletionRule ComRevData::completion_rule(int tab) const
{
    return with_state([&](const LinkState &) { return (this->*tab_row(tab).completion)(); });
}

void ComRevData::cmd_send_process()
{
    with_state([&](LinkState &) { (this->*tab_row(snapshot_.select_tab.load()).build)(); });
}

void ComRevData::rev_data_analysis(const QByteArray &frame, int count)
{
    const QByteArray bytes = frame.left(count);
    with_state([&](LinkState &) { (this->*tab_row(snapshot_.select_tab.load()).parse)(bytes); });
}
