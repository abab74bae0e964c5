// Tab 2 of the tab dispatch: switch outputs, then the transducer frequency.
#include "link/com_rev_data.h"

#include "link/singal_signals.h"
#include "link/worker_snapshot.h"

namespace {

// The end of an operation that no reply reports is rendered on the GUI thread, in the
// language in effect when it is shown.
void post_frequency_end(const ComRevData &rev, const FreValues &values)
{
    if (!rev.post_to_gui || !rev.show_frequency_end)
        return;
    auto show = rev.show_frequency_end;
    rev.post_to_gui([show, values] { show(values); });
}

}  // namespace

double ComRevData::parameter_cycle_s(double) const { return state_.frequency.frequency_flag == 1 ? 1.0 : 0.1; }

void ComRevData::parameter_cycle()
{
    const SnapshotValues v = snapshot_.values();
    const SwitchCycle switching = state_.switch_output.build(v.threshold_text, v.polarity_index);
    if (switching.handled) {
        // A threshold field without a whole number sends nothing this cycle.
        if (switching.bytes)
            send(*switching.bytes);
        return;
    }
    const FreCycle step = state_.frequency.frequency_step(uint8_t(v.divisor), v.language_mode);
    if (step.send_flag_off)
        CMD_Send_Falg = 0;
    if (step.gave_up)
        post_frequency_end(*this, state_.frequency.values());
    if (step.bytes)
        send(*step.bytes);
}

void ComRevData::parameter_reply(const QByteArray &frame)
{
    if (state_.switch_output.running()) {
        const auto change = state_.switch_output.kg_threshold_rx(frame);
        if (!change) {
            const auto refusal = kg_refusal(frame);
            if (refusal && post_to_gui && show_switch_refusal) {
                auto show = show_switch_refusal;
                post_to_gui([show, r = *refusal] { show(r); });
            }
            return;
        }
        CMD_Send_Falg = change->send_flag ? 1 : 0;
        if (signals_) {
            if (change->setting == SwitchSetting::Threshold)
                emit signals_->singal_kgthreshold(change->state);
            else
                emit signals_->singal_polarity(change->state);
        }
        // The send flag is off for the whole tab: a frequency operation waiting behind the
        // setting would never get another request.
        if (state_.frequency.end_operation(snapshot_.values().language_mode))
            post_frequency_end(*this, state_.frequency.values());
        return;
    }
    const auto reply = state_.frequency.fre_cmd_rx(frame);
    if (!reply)
        return;
    if (reply->send_flag_off)
        CMD_Send_Falg = 0;
    if (signals_) {
        const FreValues &v = reply->values;
        emit signals_->singal_fre(v.fre_succ_cnt, v.fre_fail_cnt, v.fre_step, v.fre_sta, v.current_fre, v.fre_run_mode);
    }
}
