// Tab 3 of the tab dispatch: the serial assistant.
#include "link/com_rev_data.h"

#include "link/worker_snapshot.h"
#include "terminal/hex_pairs.h"

double ComRevData::assistant_cycle_s(double in_force) const
{
    const auto ms = snapshot_.values().tab3_period_ms;
    return ms ? *ms / 1000.0 : in_force;
}

void ComRevData::assistant_cycle()
{
    const SnapshotValues v = snapshot_.values();
    const AssistantSend options{v.tx_text, v.hex_send, v.add_verify,
                                verify_type_from_text(v.verify_kind).value_or(VerifyType::Add8)};
    if (const auto bytes = uart_ana_send(options))
        send(*bytes);
}

void ComRevData::assistant_reply(const QByteArray &frame)
{
    const SnapshotValues v = snapshot_.values();
    if (!get_same_stop(frame, v.expected_reply, v.hex_show, v.stop_on_receive))
        return;
    CMD_Send_Falg = 0;
    if (post_to_gui && untick_periodic_send)
        post_to_gui(untick_periodic_send);
}
