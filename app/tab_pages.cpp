#include "app/tab_pages.h"

// Each page is defined, `extern const`, in the wiring file of its feature.
extern const TabPage kDistancePage, kModbusPage, kParametersPage, kAssistantPage, kUpgradePage, kWavePage,
    kDeveloperModePage;

namespace {

const TabPage *const kPages[kTabCount] = {
    &kDistancePage, &kModbusPage, &kParametersPage, &kAssistantPage, &kUpgradePage, &kWavePage, &kDeveloperModePage,
};

}  // namespace

const TabPage &tab_page(int tab) { return *kPages[table_index(tab)]; }
