#include "cli/sensor_link.h"

#include <QMetaObject>

SensorLink::SensorLink(QObject *parent)
    : QObject(parent),
      rev(snapshot, tick),
      uart(snapshot, tick, run_flag_),
      worker(uart, rev, tick, snapshot)
{
    rev.attach(&uart, &bridge);
    uart.attach(&bridge);
    worker.set_signals(&bridge);
    uart.set_worker(&worker);
    rev.post_to_gui = [this](std::function<void()> job) {
        QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection);
    };
    rev.show_first_reading = [this](int value) { emit first_reading(value); };
    uart.on_port_lost = [this](const QString &name) {
        run_flag_ = 0;
        QMetaObject::invokeMethod(
            this, [this, name] { emit port_lost(name); }, Qt::QueuedConnection);
    };
}

SensorLink::~SensorLink()
{
    // The link thread goes before the objects it uses.
    run_flag_ = 0;
    uart.shutdown();
}

bool SensorLink::open(const QString &port, int baud)
{
    port_ = port;
    snapshot.update([baud](SnapshotValues &v) { v.baud = baud; });
    if (!uart.open_comport(port, QString::number(baud)))
        return false;
    // A script runs one call after another on the same port: a late reply to the last
    // call's final request may still wait there and would spoil the first frame.
    uart.clear_input();
    run_flag_ = 1;
    uart.start_worker();
    return true;
}

void SensorLink::close()
{
    set_sending(false);
    run_flag_ = 0;
    uart.close_comport();
}

void SensorLink::select_tab(TabId tab)
{
    set_sending(false);
    snapshot.select_tab = tab_index(tab);
    uart.wake();
}
