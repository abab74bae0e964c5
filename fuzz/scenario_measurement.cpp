// Tab 0 and the switch-output group as the link drives them: the mode's request each
// trigger period, every frame handed to the mode's check (or the acknowledgement check).
#include "fuzz/scenarios.h"
#include "protocols/checksum.h"
#include "protocols/measurement.h"
#include "protocols/reply_framing.h"
#include "ui/language_page.h"

// The time passed is ignored: a request depends only on the current mode and address, so a mode
// changed by action() shows in the very next cycle.
QByteArray MeasurementScenario::cycle(double)
{
    const auto request = tab0_command(setup_.mode, setup_.address);
    // No value means there is nothing to send. An empty value would look just the same to the
    // caller after value_or(), so it is ruled out first.
    FUZZ_CHECK(!request || !request->isEmpty());
    return request.value_or(QByteArray());
}

void MeasurementScenario::frame(const QByteArray &frame)
{
    // The mode is read afresh for each frame, so a reply that arrives after action() changed the
    // mode is judged by the new mode's rule.
    const CompletionRule rule = measurement_completion_rule(setup_.mode, setup_.address);
    (void)reply_completion(rule, frame.constData(), frame.size());
    for (const FrameEnd end : {FrameEnd::Open, FrameEnd::Silent}) {
        // The same bytes are cut twice, once as if more could follow and once as if the line had
        // gone quiet. Of 10 bytes, cuts of 4 and 4 pass while the line is open, but fail when it
        // is silent, because 2 bytes would be left over.
        const FrameCuts cuts = cut_frame(rule, frame, 0, end);
        int cut = 0;
        for (const int length : cuts.lengths)
            cut += length;
        FUZZ_CHECK(cut <= frame.size());
        // A silent line closes everything.
        if (end == FrameEnd::Silent)
            FUZZ_CHECK(cut == frame.size() && !cuts.holding);
    }
    const auto reading = tab0_reply_check(setup_.mode, frame, setup_.address);
    // A single reading leaves the other displays at zero.
    if (reading && measurement_mode(setup_.mode).readings == 1)
        FUZZ_CHECK(reading->values[1] == 0 && reading->values[2] == 0 && reading->values[3] == 0);
}

// Switching the mode also switches fixup(): going from mode 1 to mode 2 makes later replies end in
// a CRC instead of a sum byte.
void MeasurementScenario::action(uint8_t, FuzzInput &args) { setup_.mode = args.byte() % 8; }

namespace {

// Besides the two captions in the current language, this gives one in the other language (1 -
// language swaps 0 and 1) and one that is no caption, so the start calls also meet texts that do
// not fit.
QString caption(uint8_t which, int language)
{
    switch (which % 4) {
    case 0: return ui_text(QString::fromUtf8(u8"设置"), language);
    case 1: return ui_text(QString::fromUtf8(u8"停止"), language);
    case 2: return ui_text(QString::fromUtf8(u8"设置"), 1 - language);
    default: return QStringLiteral("?");
    }
}

}  // namespace

SwitchScenario::SwitchScenario(const SwitchSetup &setup) : setup_(setup)
{
    if (setup.polarity)
        (void)output_.kg_polarity_start(caption(0, setup.language), setup.language);
    else
        (void)output_.kg_threshold_start(caption(0, setup.language), setup.language);
}

QByteArray SwitchScenario::cycle(double)
{
    const SwitchCycle cycle = output_.build(QString::number(setup_.threshold), setup_.polarity_index);
    FUZZ_CHECK(cycle.handled == output_.running());
    if (!cycle.bytes)
        return {};
    const QByteArray &request = *cycle.bytes;
    // The fifth byte is the sum of the first four. The cast is needed because at() returns a char,
    // which would be negative for 0x80 and above where char is signed.
    FUZZ_CHECK(request.size() == 5 && byte_sum(request.left(4)) == uint8_t(request.at(4)));
    return request;
}

void SwitchScenario::frame(const QByteArray &frame)
{
    (void)switch_ack_completion(frame.constData(), frame.size());
    const auto change = output_.kg_threshold_rx(frame);
    const auto refusal = kg_refusal(frame);
    // A frame is an acceptance or a refusal, never both.
    FUZZ_CHECK(!(change && refusal));
    if (change) {
        FUZZ_CHECK(change->state == SwitchAcknowledged && !change->send_flag);
        FUZZ_CHECK(!switch_status_text(change->setting, change->state, setup_.language).isEmpty());
    }
}

// The low bit of the action picks the setting, odd for polarity, and the first byte of the body
// picks the caption its button shows.
void SwitchScenario::action(uint8_t which, FuzzInput &args)
{
    const uint8_t button = args.byte();
    if (which & 1)
        (void)output_.kg_polarity_start(caption(button, setup_.language), setup_.language);
    else
        (void)output_.kg_threshold_start(caption(button, setup_.language), setup_.language);
}
