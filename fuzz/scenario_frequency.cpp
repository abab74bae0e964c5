// The transducer frequency group as the link drives it: an operation started, its request
// repeated each command cycle, every frame handed to the reply check, the display made
// from what the replies left.
#include "fuzz/scenarios.h"
#include "protocols/framed_packet.h"
#include "protocols/reply_framing.h"

namespace {

void check_display(const FreDisplay &display, const FreValues &values)
{
    FUZZ_CHECK(!display.status_line.isEmpty());
    // An operation that ended hands the buttons back.
    if (values.frequency_flag == 0 && values.fre_run_mode != 0)
        FUZZ_CHECK(display.buttons == ButtonsEnabled::Enabled);
}

}  // namespace

FrequencyScenario::FrequencyScenario(const FrequencySetup &setup) : setup_(setup)
{
    if (setup.selection == FreQuery)
        (void)selection_.check_cmd_frequency(setup.language);
    else
        (void)selection_.cmd_frequency(setup.selection, setup.language);
    (void)custom_fre_set(setup.divisor, setup.language);
}

QByteArray FrequencyScenario::cycle(double)
{
    const FreCycle cycle = selection_.frequency_step(setup_.divisor, setup_.language);
    if (cycle.gave_up)
        FUZZ_CHECK(cycle.send_flag_off && selection_.frequency_flag == 0);
    if (!cycle.bytes)
        return {};
    FUZZ_CHECK(is_strict_packet(*cycle.bytes));
    return *cycle.bytes;
}

void FrequencyScenario::frame(const QByteArray &frame)
{
    (void)reply_completion(CompletionRule{ReplyForm::Parameters, std::nullopt}, frame.constData(), frame.size());
    const auto reply = selection_.fre_cmd_rx(frame);
    if (!reply)
        return;
    FUZZ_CHECK(!reply->send_flag_off || selection_.frequency_flag == 0);
    check_display(fre_display(reply->values, setup_.language), reply->values);
    (void)format_frequency(reply->values.current_fre);
}

void FrequencyScenario::action(uint8_t which, FuzzInput &args)
{
    switch (which % 3) {
    case 0: (void)selection_.cmd_frequency(args.byte() % 5, setup_.language); break;
    case 1: (void)selection_.check_cmd_frequency(setup_.language); break;
    default:
        if (const auto ended = selection_.end_operation(setup_.language))
            check_display(*ended, selection_.values());
        break;
    }
}
