// Tab 5 on the link: echo information and waveform requests.
#include "link/tab_table.h"

#include "link/singal_signals.h"

namespace {

constexpr double kWaveCycle = 0.5;  // one request every half second
constexpr double kWaveGap = 0.15;   // a long waveform reply may pause inside

double cycle(const TabView &, double) { return kWaveCycle; }

double gap(const TabView &) { return kWaveGap; }

void request(TabLink &link) { link.send(link.state.wave.wave_cmd_send()); }

void reply(TabLink &link, const QByteArray &frame)
{
    const WaveVerifyResult result = link.state.wave.wave_verify(frame, frame.size());
    if (!link.bridge || result.sta != 1)
        return;
    if (result.samples)
        emit link.bridge->wave_refresh(result.samples->x, result.samples->y);
    if (result.cal_val)
        emit link.bridge->singal_wave_data(*result.cal_val);
    else if (result.wave_info)
        emit link.bridge->singal_wave_info(*result.wave_info);
}

}  // namespace

extern const TabRow kWaveRow = {TabId::Wave, false, OnSelect::SendOn, &cycle, &gap, &row::packet_replies,
                                &request,    &reply};
