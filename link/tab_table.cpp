#include "link/tab_table.h"

#include "link/com_rev_data.h"

namespace {

using R = ComRevData;

// clang-format off
const TabRow kRows[kTabCount] = {
    // tab                  logged  on select                 cycle                      gap               completion                builder                  parser
    {TabId::Distance,       true,  OnSelect::FeatureDecides, &R::measurement_cycle_s,  &R::short_gap,    &R::measurement_replies,  &R::measurement_cycle,   &R::measurement_reply},
    {TabId::Modbus,         true,  OnSelect::SendOn,         &R::modbus_cycle_s,       &R::short_gap,    &R::modbus_replies,       &R::modbus_cycle,        &R::modbus_reply},
    {TabId::Parameters,     false, OnSelect::FeatureDecides, &R::parameter_cycle_s,    &R::short_gap,    &R::parameter_replies,    &R::parameter_cycle,     &R::parameter_reply},
    {TabId::Assistant,      true,  OnSelect::SendOff,        &R::assistant_cycle_s,    &R::short_gap,    &R::silence_only,         &R::assistant_cycle,     &R::assistant_reply},
    {TabId::Upgrade,        false, OnSelect::FeatureDecides, &R::upgrade_cycle_s,      &R::upgrade_gap,  &R::packet_replies,       &R::upgrade_cycle,       &R::upgrade_reply},
    {TabId::Wave,           false, OnSelect::SendOn,         &R::wave_cycle_s,         &R::wave_gap,     &R::packet_replies,       &R::wave_cycle,          &R::wave_reply},
    {TabId::DeveloperMode,  false, OnSelect::SendOff,        &R::cycle_in_force,       &R::short_gap,    &R::silence_only,         &R::no_command,          &R::no_reply},
};
// clang-format on

}  // namespace

const TabRow &tab_row(int tab)
{
    if (tab < 0 || tab >= kTabCount)
        return kRows[tab_index(TabId::DeveloperMode)];
    return kRows[tab];
}
