// Tab 5 of the tab dispatch: echo information and waveform requests.
#include "link/com_rev_data.h"

#include "link/singal_signals.h"

namespace {
constexpr double kWaveCycle = 0.5;  // one request every half second
constexpr double kWaveGap = 0.15;   // a long waveform reply may pause inside
}  // namespace

double ComRevData::wave_cycle_s(double) const { return kWaveCycle; }

double ComRevData::wave_gap() const { return kWaveGap; }

void ComRevData::wave_cycle() { send(state_.wave.wave_cmd_send()); }

void ComRevData::wave_reply(const QByteArray &frame)
{
    const WaveVerifyResult result = state_.wave.wave_verify(frame, frame.size());
    if (!signals_ || result.sta != 1)
        return;
    if (result.samples)
        emit signals_->wave_refresh(result.samples->x, result.samples->y);
    if (result.cal_val)
        emit signals_->singal_wave_data(*result.cal_val);
    else if (result.wave_info)
        emit signals_->singal_wave_info(*result.wave_info);
}
