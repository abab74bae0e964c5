#pragma once
#include "protocols/reply_framing.h"

#include <QByteArray>

class ComRevData;

// The seven tabs of the window, by index.
enum class TabId : int {
    Distance = 0,
    Modbus = 1,
    Parameters = 2,
    Assistant = 3,
    Upgrade = 4,
    Wave = 5,
    DeveloperMode = 6,
};
constexpr int kTabCount = 7;

constexpr int tab_index(TabId tab) { return int(tab); }

// What selecting a tab does to the send flag.
enum class OnSelect {
    SendOff,         // nothing goes out until a feature of the tab starts
    SendOn,          // the tab polls as soon as it is shown
    FeatureDecides,  // the tab's controls decide (protocol dialog, running download ...)
};

// What one tab does on the link: one row per tab, so that adding a tab is a row plus its
// feature files. The functions run on the link thread with the link state lock held.
struct TabRow {
    TabId tab;
    bool logged;  // its traffic is logged with time stamps (and may be captured to a file)
    OnSelect on_select;
    // The command cycle in seconds; `in_force` where the tab leaves the cycle unchanged.
    double (ComRevData::*command_cycle)(double in_force) const;
    // The silence that closes a frame, in seconds.
    double (ComRevData::*silence_gap)() const;
    // Where a reply ends, from its first bytes; frames that begin no reply end on silence.
    CompletionRule (ComRevData::*completion)() const;
    // The builder: a command cycle fired.
    void (ComRevData::*build)();
    // The parser: a frame closed while the tab is current.
    void (ComRevData::*parse)(const QByteArray &frame);
};

// The row of a tab index; an index outside 0..6 gets the developer-mode row, which sends
// and parses nothing.
const TabRow &tab_row(int tab);
