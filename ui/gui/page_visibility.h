#pragma once
#include <QTabWidget>

// Shows or withholds a page of the tab container. A withheld page is disabled as well as
// hidden: the tab bar's wheel and arrow keys and Ctrl+Tab step over disabled pages only,
// so a page that is merely hidden would still open that way.
inline void set_page_shown(QTabWidget *tabs, int index, bool shown)
{
    // Disabling the current page moves to the next page that is visible and enabled.
    tabs->setTabEnabled(index, shown);
    tabs->setTabVisible(index, shown);
}
