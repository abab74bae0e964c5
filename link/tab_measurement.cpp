// Tab 0 on the link: the measurement modes.
#include "link/tab_table.h"

#include "link/com_rev_data.h"
#include "link/link_clock.h"
#include "link/singal_signals.h"
#include "link/worker_snapshot.h"
#include "protocols/cycle_limits.h"
#include "protocols/measurement.h"

namespace {

double cycle(const TabView &view, double)
{
    // The protocol dialog refuses a period below the floor; one taken before a change of
    // baud rate is refused here rather than obeyed.
    const SnapshotValues v = view.snapshot.values();
    const double floor = cycle_floor_ms(kMeasurementExchangeBytes, v.baud) / 1000.0;
    return v.sendcmd_cycle < floor - 1e-9 ? kNoCycle : v.sendcmd_cycle;
}

CompletionRule replies(const TabView &view)
{
    return measurement_completion_rule(view.snapshot.tab0_mode.load(), uint8_t(view.snapshot.values().slave_addr));
}

void request(TabLink &link)
{
    if (const auto bytes = tab0_command(link.snapshot.tab0_mode.load(), uint8_t(link.snapshot.values().slave_addr)))
        link.send(*bytes);
}

void reply(TabLink &link, const QByteArray &frame)
{
    const auto reading =
        tab0_reply_check(link.snapshot.tab0_mode.load(), frame, uint8_t(link.snapshot.values().slave_addr));
    if (link.bridge) {
        // The trend sees every frame, the failed ones too; the displays only readings.
        const auto v = reading ? reading->values : std::array<uint16_t, 4>{};
        emit link.bridge->singal_trend_frame(link_now(), v[0], v[1], v[2], v[3], bool(reading));
    }
    if (!reading)
        return;
    const auto &v = reading->values;
    const ComRevData &rev = link.rev;
    if (reading->first_only) {
        if (rev.show_first_reading && rev.post_to_gui) {
            const int first = v[0];
            auto show = rev.show_first_reading;
            rev.post_to_gui([show, first] { show(first); });
        }
    } else if (link.bridge) {
        emit link.bridge->singal_lcdnum(v[0], v[1], v[2], v[3]);
    }
}

}  // namespace

extern const TabRow kMeasurementRow = {
    TabId::Distance, true, OnSelect::FeatureDecides, &cycle, &row::short_gap, &replies, &request, &reply};
