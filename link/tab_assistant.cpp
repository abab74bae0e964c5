// Tab 3 on the link: the serial assistant.
#include "link/tab_table.h"

#include "link/com_rev_data.h"
#include "link/worker_snapshot.h"
#include "protocols/cycle_limits.h"
#include "terminal/hex_pairs.h"

namespace {

// Both cycle() and request() build their options here, so the length behind the cycle is worked
// out as the sent bytes are. A verify text that matches no type falls back to Add8.
AssistantSend send_options(const SnapshotValues &v)
{
    return {v.tx_text, v.hex_send, v.add_verify, verify_type_from_text(v.verify_kind).value_or(VerifyType::Add8)};
}

double cycle(const TabView &view, double)
{
    const SnapshotValues v = view.snapshot.values();
    // Text that yields no bytes counts as 0 sent; request() then sends nothing.
    const int sent = uart_ana_send(send_options(v)).value_or(QByteArray()).size();
    return checked_cycle(v.tab3_period_ms, cycle_floor_ms(assistant_exchange_bytes(sent), v.baud), kLongestPeriodMs);
}

void request(TabLink &link)
{
    if (const auto bytes = uart_ana_send(send_options(link.snapshot.values())))
        link.send(*bytes);
}

void reply(TabLink &link, const QByteArray &frame)
{
    const SnapshotValues v = link.snapshot.values();
    if (!get_same_stop(frame, v.expected_reply, v.hex_show, v.stop_on_receive))
        return;
    ComRevData &rev = link.rev;
    // With the flag at 0 the worker's next pass skips write_cmd_to_com, whether or not the hooks
    // below are set.
    rev.CMD_Send_Falg = 0;
    if (rev.post_to_gui && rev.untick_periodic_send)
        rev.post_to_gui(rev.untick_periodic_send);
}

}  // namespace

extern const TabRow kAssistantRow = {
    TabId::Assistant, true, OnSelect::SendOff, &cycle, &row::short_gap, &row::silence_only, &request, &reply};
