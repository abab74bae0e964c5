#include "app/tab_pages.h"

namespace {

const TabPage *const kPages[kTabCount] = {
    &kDistancePage, &kModbusPage, &kParametersPage, &kAssistantPage, &kUpgradePage, &kWavePage, &kDeveloperModePage,
};

}  // namespace

const TabPage &tab_page(int tab)
{
    if (tab < 0 || tab >= kTabCount)
        return *kPages[tab_index(TabId::DeveloperMode)];
    return *kPages[tab];
}
