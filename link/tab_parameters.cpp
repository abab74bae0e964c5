// Tab 2 on the link: switch outputs, then the transducer frequency.
#include "link/tab_table.h"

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

double cycle(const TabView &view, double) { return view.state.frequency.frequency_flag == 1 ? 1.0 : 0.1; }

CompletionRule replies(const TabView &) { return {ReplyForm::Parameters, std::nullopt}; }

void request(TabLink &link)
{
    const SnapshotValues v = link.snapshot.values();
    LinkState &s = link.state;
    const SwitchCycle switching = s.switch_output.build(v.threshold_text, v.polarity_index);
    if (switching.handled) {
        // A threshold field without a whole number sends nothing this cycle.
        if (switching.bytes)
            link.send(*switching.bytes);
        return;
    }
    const FreCycle step = s.frequency.frequency_step(uint8_t(v.divisor), v.language_mode);
    if (step.send_flag_off)
        link.rev.CMD_Send_Falg = 0;
    if (step.gave_up)
        post_frequency_end(link.rev, s.frequency.values());
    if (step.bytes)
        link.send(*step.bytes);
}

void reply(TabLink &link, const QByteArray &frame)
{
    LinkState &s = link.state;
    ComRevData &rev = link.rev;
    if (s.switch_output.running()) {
        const auto change = s.switch_output.kg_threshold_rx(frame);
        if (!change) {
            const auto refusal = kg_refusal(frame);
            if (refusal && rev.post_to_gui && rev.show_switch_refusal) {
                auto show = rev.show_switch_refusal;
                rev.post_to_gui([show, r = *refusal] { show(r); });
            }
            return;
        }
        rev.CMD_Send_Falg = change->send_flag ? 1 : 0;
        if (link.bridge) {
            if (change->setting == SwitchSetting::Threshold)
                emit link.bridge->singal_kgthreshold(change->state);
            else
                emit link.bridge->singal_polarity(change->state);
        }
        // The send flag is off for the whole tab: a frequency operation waiting behind the
        // setting would never get another request.
        if (s.frequency.end_operation(link.snapshot.values().language_mode))
            post_frequency_end(rev, s.frequency.values());
        return;
    }
    const auto reply = s.frequency.fre_cmd_rx(frame);
    if (!reply)
        return;
    if (reply->send_flag_off)
        rev.CMD_Send_Falg = 0;
    if (link.bridge) {
        const FreValues &v = reply->values;
        emit link.bridge->singal_fre(v.fre_succ_cnt, v.fre_fail_cnt, v.fre_step, v.fre_sta, v.current_fre,
                                     v.fre_run_mode);
    }
}

}  // namespace

extern const TabRow kParametersRow = {
    TabId::Parameters, false, OnSelect::FeatureDecides, &cycle, &row::short_gap, &replies, &request, &reply};
