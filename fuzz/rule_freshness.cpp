// The waveform's freshness notice: told while a capture runs and no valid reply came for
// two seconds, with how long, and how old the waveform on screen is.
#include "fuzz/rules.h"
#include "ui/own_texts.h"
#include "wave/wave_freshness.h"

#include <cmath>
#include <optional>

void freshness_rule(FuzzInput &in)
{
    WaveFreshness freshness;
    // What the notice is about, kept here from the events.
    std::optional<double> quiet_since;  // while capturing: the start or the last valid reply
    std::optional<double> shown;
    double now = 0;
    for (int events = 0; events < 64 && !in.empty(); ++events) {
        const uint8_t what = in.byte();
        // Any pace, seconds apart or a few milliseconds; the link clock never goes back.
        now += what & 0x80 ? in.u16() * 0.001 : in.byte() * 0.05;
        switch (what % 5) {
        case 0:
            freshness.capture_started(now);
            quiet_since = now;
            break;
        case 1:
            freshness.capture_stopped();
            quiet_since.reset();
            break;
        case 2:
            freshness.valid_reply(now);
            if (quiet_since)
                quiet_since = now;
            break;
        case 3:
            freshness.waveform_shown(now);
            shown = now;
            break;
        default: break;
        }
        FUZZ_CHECK(freshness.capturing() == quiet_since.has_value());
        const int language = (what >> 3) & 1;
        const auto notice = freshness.notice(now, language);
        const bool due = quiet_since && now - *quiet_since >= WaveFreshness::kQuietNoticeS;
        FUZZ_CHECK(notice.has_value() == due);
        if (!notice)
            continue;
        QString expected = own_text(u8"波形无有效应答", language).arg(qint64(now - *quiet_since));
        if (shown)
            expected += own_text(u8"波形已有", language).arg(qint64(now - *shown));
        FUZZ_CHECK(*notice == expected);
    }
}
