/*
 * Looks up a tab's row in the tab table and runs its builder, parser or timing rule with the link
 * state lock held. The timing queries take the tab as an argument and get a read-only view. Build
 * and parse get a writable link and read the tab from the snapshot when they run, so a frame that
 * closes after a tab switch goes to the new tab's parser.
 */
#include "link/com_rev_data.h"

#include "link/tab_table.h"
#include "link/uart_com.h"
#include "link/worker_snapshot.h"

ComRevData::ComRevData(WorkerSnapshot &snapshot, SysTick &tick) : snapshot_(snapshot), tick_(tick) {}

void ComRevData::attach(UartCom *uart, SingalBoxSignals *bridge)
{
    // The waker keeps the bare pointer, so `uart` must stay alive as long as the flag can call it.
    uart_ = uart;
    signals_ = bridge;
    if (uart)
        CMD_Send_Falg.set_waker([uart] { uart->wake(); });
}

TabLink ComRevData::link() { return {state_, snapshot_, tick_, uart_, signals_, *this}; }

TabView ComRevData::view() const { return {state_, snapshot_}; }

double ComRevData::command_cycle(int tab, double in_force) const
{
    return with_state([&](const LinkState &) { return tab_row(tab).command_cycle(view(), in_force); });
}

double ComRevData::silence_gap(int tab) const
{
    return with_state([&](const LinkState &) { return tab_row(tab).silence_gap(view()); });
}

CompletionRule ComRevData::completion_rule(int tab) const
{
    return with_state([&](const LinkState &) { return tab_row(tab).completion(view()); });
}

void ComRevData::cmd_send_process()
{
    with_state([&](LinkState &) {
        TabLink here = link();
        tab_row(snapshot_.select_tab.load()).build(here);
    });
}

void ComRevData::rev_data_analysis(const QByteArray &frame, int count)
{
    const QByteArray bytes = frame.left(count);
    with_state([&](LinkState &) {
        TabLink here = link();
        tab_row(snapshot_.select_tab.load()).parse(here, bytes);
    });
}
