// Tab 3 of the tab dispatch: the serial assistant.
#include "link/com_rev_data.h"

#include "link/worker_snapshot.h"
#include "protocols/cycle_limits.h"
#include "terminal/hex_pairs.h"

namespace {

AssistantSend send_options(const SnapshotValues &v)
{
    // A verify kind that matches no known type falls back to Add8.
    return {v.tx_text, v.hex_send, v.add_verify, verify_type_from_text(v.verify_kind).value_or(VerifyType::Add8)};
}

}  // namespace

double ComRevData::assistant_cycle_s(double) const
{
    const SnapshotValues v = snapshot_.values();
    // Text that yields nothing to send counts as zero bytes here, so the floor can still be worked
    // out from the exchange size and baud rate.
    const int sent = uart_ana_send(send_options(v)).value_or(QByteArray()).size();
    return checked_cycle(v.tab3_period_ms, cycle_floor_ms(assistant_exchange_bytes(sent), v.baud), kLongestPeriodMs);
}

void ComRevData::assistant_cycle()
{
    if (const auto bytes = uart_ana_send(send_options(snapshot_.values())))
        send(*bytes);
}

void ComRevData::assistant_reply(const QByteArray &frame)
{
    const SnapshotValues v = snapshot_.values();
    if (!get_same_stop(frame, v.expected_reply, v.hex_show, v.stop_on_receive))
        return;
    // The flag goes off right here, while the unticking is only posted, so sending stops without
    // waiting for the GUI thread.
    CMD_Send_Falg = 0;
    if (post_to_gui && untick_periodic_send)
        post_to_gui(untick_periodic_send);
}
