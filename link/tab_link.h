#pragma once
#include "link/link_state.h"

#include <QByteArray>

class ComRevData;
class SingalBoxSignals;
struct SysTick;
class UartCom;
class WorkerSnapshot;

// What a tab's questions read (command cycle, silence gap, completion rule): the shared
// feature state and the window's values, with the link state lock held.
struct TabView {
    const LinkState &state;
    const WorkerSnapshot &snapshot;
};

// What a tab's builder and parser reach on the link thread, with the link state lock held.
struct TabLink {
    LinkState &state;
    const WorkerSnapshot &snapshot;
    SysTick &tick;
    UartCom *uart;             // none in tests that run the dispatch without a port
    SingalBoxSignals *bridge;  // the signals to the window; none until one is attached
    ComRevData &rev;           // its send flag and the hooks the application set

    // Writes `bytes` to the port, when there is one.
    void send(const QByteArray &bytes) const;
};
