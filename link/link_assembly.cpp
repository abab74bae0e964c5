/*
 * Wires the link's parts together in two steps: the constructor joins them to each other, attach()
 * to the signal bridge.
 */
#include "link/link_assembly.h"

#include <QMetaObject>
#include <QObject>

LinkAssembly::LinkAssembly(WorkerSnapshot &snapshot, QObject &gui, const std::atomic<int> &run_flag)
    : rev(snapshot, tick),
      uart(snapshot, tick, run_flag),
      worker(uart, rev, tick, snapshot)
{
    uart.set_worker(&worker);
    rev.post_to_gui = [context = &gui](std::function<void()> job) {
        QMetaObject::invokeMethod(context, std::move(job), Qt::QueuedConnection);
    };
}

void LinkAssembly::attach(SingalBoxSignals &bridge)
{
    rev.attach(&uart, &bridge);
    uart.attach(&bridge);
    worker.set_signals(&bridge);
}

// Members are destroyed in reverse order, worker first, so the link thread must have stopped
// before that.
LinkAssembly::~LinkAssembly() { uart.shutdown(); }
