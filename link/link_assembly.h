#pragma once
#include "link/com_rev_data.h"
#include "link/link_flags.h"
#include "link/link_worker.h"
#include "link/sys_tick.h"
#include "link/uart_com.h"

#include <atomic>

class QObject;
class SingalBoxSignals;
class WorkerSnapshot;

// One serial link put together: the clock marks, the tab dispatch with its protocol
// engines, the port manager on its link thread and the link worker, wired to one signal
// bridge. The window's context holds one; sensor-cli holds one per port. The link thread
// stops before any part goes.
class LinkAssembly {
public:
    // Work the engines hand to the GUI thread runs on `gui`'s thread (only its address
    // is kept). The worker runs while `run_flag` holds 1.
    LinkAssembly(WorkerSnapshot &snapshot, QObject &gui, const std::atomic<int> &run_flag = com_open_flag);
    ~LinkAssembly();
    LinkAssembly(const LinkAssembly &) = delete;
    LinkAssembly &operator=(const LinkAssembly &) = delete;

    // The bridge the parts report through, once it is built (before the port opens).
    void attach(SingalBoxSignals &bridge);

    SysTick tick;
    ComRevData rev;
    UartCom uart;
    LinkWorker worker;
};
