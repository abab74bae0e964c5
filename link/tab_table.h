#pragma once
#include "link/tab_link.h"
#include "protocols/reply_framing.h"

#include <QByteArray>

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

// The tab an index stands for in the per-tab tables: one outside 0..6 stands for the
// developer-mode page, which sends and parses nothing.
constexpr int table_index(int tab) { return tab < 0 || tab >= kTabCount ? tab_index(TabId::DeveloperMode) : tab; }

// What selecting a tab does to the send flag.
enum class OnSelect {
    SendOff,         // nothing goes out until a feature of the tab starts
    SendOn,          // the tab polls as soon as it is shown
    FeatureDecides,  // the tab's controls decide (protocol dialog, running download ...)
};

// What one tab does on the link: one row per tab, so that adding a tab is a row plus its
// feature files. Each row is defined in the link file of its feature (tab_<feature>.cpp);
// its functions run on the link thread with the link state lock held.
struct TabRow {
    TabId tab;
    bool logged;  // its traffic is logged with time stamps (and may be captured to a file)
    OnSelect on_select;
    // The command cycle in seconds; `in_force` where the tab leaves the cycle unchanged.
    double (*command_cycle)(const TabView &, double in_force);
    // The silence that closes a frame, in seconds.
    double (*silence_gap)(const TabView &);
    // Where a reply ends, from its first bytes; frames that begin no reply end on silence.
    CompletionRule (*completion)(const TabView &);
    // The builder: a command cycle fired.
    void (*build)(TabLink &);
    // The parser: a frame closed while the tab is current.
    void (*parse)(TabLink &, const QByteArray &frame);
};

// The row of a tab index; an index outside 0..6 gets the developer-mode row, which sends
// and parses nothing.
const TabRow &tab_row(int tab);

// Row functions that several tabs share.
namespace row {
inline double cycle_in_force(const TabView &, double in_force) { return in_force; }
double short_gap(const TabView &);
inline CompletionRule silence_only(const TabView &) { return {}; }
inline CompletionRule packet_replies(const TabView &) { return {ReplyForm::Packet, std::nullopt}; }
inline void no_command(TabLink &) {}
inline void no_reply(TabLink &, const QByteArray &) {}
}  // namespace row
