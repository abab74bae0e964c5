/*
 * Stores the times of the last events and derives the notice from them at each call, without a
 * timer of its own.
 */
#include "wave/wave_freshness.h"

#include "ui/own_texts.h"

#include <QtGlobal>

void WaveFreshness::capture_started(double now) { running_since_ = now; }

void WaveFreshness::capture_stopped() { running_since_.reset(); }

void WaveFreshness::valid_reply(double now) { last_valid_ = now; }

void WaveFreshness::waveform_shown(double now) { shown_at_ = now; }

std::optional<QString> WaveFreshness::notice(double now, int language) const
{
    if (!running_since_)
        return std::nullopt;
    // Replies from before this capture do not count: the quiet is measured from its start.
    const double since = qMax(*running_since_, last_valid_.value_or(*running_since_));
    // With a start at 10, a last reply at 7 and now at 12.5 the quiet is 2.5 s, shown as 2.
    const double quiet = now - since;
    if (quiet < kQuietNoticeS)
        return std::nullopt;
    QString text = own_text(u8"波形无有效应答", language).arg(qint64(quiet));
    // A new capture does not reset shown_at_, so the age may reach back to an earlier one.
    if (shown_at_)
        text += own_text(u8"波形已有", language).arg(qint64(now - *shown_at_));
    return text;
}
