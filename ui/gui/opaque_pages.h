#pragma once
class QTabWidget;

// Lets the pages of `tabs` paint their own background, in the colour the tab widget's frame
// gives them, and marks them opaque: a change inside a page (a log line, a reading) is then
// painted from the page down, not from the window down through every container above it.
// Where the style's frame is not one flat colour, the pages stay as they are.
void set_opaque_pages(QTabWidget *tabs);
