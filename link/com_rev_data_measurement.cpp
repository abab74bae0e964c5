// Tab 0 of the tab dispatch: the measurement modes.
#include "link/com_rev_data.h"

#include "protocols/cycle_limits.h"

#include "link/link_clock.h"
#include "link/singal_signals.h"
#include "link/worker_snapshot.h"
#include "protocols/measurement.h"

double ComRevData::measurement_cycle_s(double) const
{
    // The protocol dialog refuses a period below the floor; one taken before a change of
    // baud rate is refused here rather than obeyed.
    const SnapshotValues v = snapshot_.values();
    const double floor = cycle_floor_ms(kMeasurementExchangeBytes, v.baud) / 1000.0;
    return v.sendcmd_cycle < floor - 1e-9 ? kNoCycle : v.sendcmd_cycle;
}

CompletionRule ComRevData::measurement_replies() const
{
    return measurement_completion_rule(snapshot_.tab0_mode.load(), uint8_t(snapshot_.values().slave_addr));
}

void ComRevData::measurement_cycle()
{
    if (const auto bytes = tab0_command(snapshot_.tab0_mode.load(), uint8_t(snapshot_.values().slave_addr)))
        send(*bytes);
}

void ComRevData::measurement_reply(const QByteArray &frame)
{
    const auto reading = tab0_reply_check(snapshot_.tab0_mode.load(), frame, uint8_t(snapshot_.values().slave_addr));
    if (signals_) {
        // The trend sees every frame, the failed ones too; the displays only readings.
        const auto v = reading ? reading->values : std::array<uint16_t, 4>{};
        emit signals_->singal_trend_frame(link_now(), v[0], v[1], v[2], v[3], bool(reading));
    }
    if (!reading)
        return;
    const auto &v = reading->values;
    if (reading->first_only) {
        if (show_first_reading && post_to_gui) {
            const int first = v[0];
            auto show = show_first_reading;
            post_to_gui([show, first] { show(first); });
        }
    } else if (signals_) {
        emit signals_->singal_lcdnum(v[0], v[1], v[2], v[3]);
    }
}
