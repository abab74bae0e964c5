#include "link/tab_table.h"

#include "link/uart_com.h"
#include "protocols/cycle_limits.h"

// Each row is defined, `extern const`, in the link file of its feature.
extern const TabRow kMeasurementRow, kModbusRow, kParametersRow, kAssistantRow, kUpgradeRow, kWaveRow,
    kDeveloperModeRow;

namespace {

const TabRow *const kRows[kTabCount] = {
    &kMeasurementRow, &kModbusRow, &kParametersRow, &kAssistantRow, &kUpgradeRow, &kWaveRow, &kDeveloperModeRow,
};

}  // namespace

// The developer-mode page talks to no sensor.
extern const TabRow kDeveloperModeRow = {TabId::DeveloperMode, false,           OnSelect::SendOff,
                                         &row::cycle_in_force, &row::short_gap, &row::silence_only,
                                         &row::no_command,     &row::no_reply};

const TabRow &tab_row(int tab) { return *kRows[table_index(tab)]; }

double row::short_gap(const TabView &) { return kShortGap; }

void TabLink::send(const QByteArray &bytes) const
{
    if (uart)
        uart->send_data(bytes);
}
