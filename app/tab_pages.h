#pragma once
#include "link/tab_table.h"

class AppContext;

// What one tab does in the window: the wiring of its controls, and what selecting it does
// where its link row leaves that to the feature (OnSelect::FeatureDecides). One row per
// tab, beside the link's row, so that adding a tab is a row here plus its wiring file;
// each row is defined in the wiring file of its feature (wiring_<feature>.cpp).
struct TabPage {
    TabId tab;
    // Connects the tab's controls to their handlers; run once, after the top bar's own.
    void (*wire)(AppContext &);
    // The tab became current; none where the link row decides alone.
    void (*selected)(AppContext &);
};

// The page of a tab index; an index outside 0..6 gets the developer-mode page.
const TabPage &tab_page(int tab);
