/*
 * Polls the window's hooks on a timer, turns changes of the port and the capture into single
 * calls, then refreshes the notice over the plot.
 */
#include "wave/gui/wave_watch.h"

#include "wave/gui/wave_plot.h"

WaveWatch::WaveWatch(MyFigure &figure, Hooks hooks, QObject *parent)
    : QObject(parent),
      figure_(figure),
      hooks_(std::move(hooks))
{
    // Comes before the timer, as now() needs a started clock.
    clock_.start();
    connect(&tick_, &QTimer::timeout, this, &WaveWatch::update);
    tick_.start(kTickMs);
}

void WaveWatch::valid_reply() { freshness_.valid_reply(now()); }

void WaveWatch::waveform_shown() { freshness_.waveform_shown(now()); }

void WaveWatch::update()
{
    const bool open = hooks_.port_open();
    // A port seen closed may open to another sensor: its first answer must be its family.
    if (!open && port_was_open_)
        hooks_.ask_information();
    port_was_open_ = open;

    // freshness_ itself remembers the last state, so a start is passed on once and does not
    // restart the quiet time at each tick.
    const bool capturing = hooks_.capturing();
    if (capturing && !freshness_.capturing())
        freshness_.capture_started(now());
    else if (!capturing && freshness_.capturing())
        freshness_.capture_stopped();
    figure_.set_notice(freshness_.notice(now(), hooks_.language()).value_or(QString()));
}
