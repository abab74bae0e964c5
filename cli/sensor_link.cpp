/*
 * Runs one serial port through a LinkAssembly and hands its events on as Qt signals. open() stores
 * the settings, opens the port, raises the run flag and starts the worker; close() stops sending,
 * drops the flag and then closes the port. The news of a lost port and of traced bytes is queued
 * to this object's thread.
 */
#include "cli/sensor_link.h"

#include "link/port_location.h"

#include <QMetaObject>

SensorLink::SensorLink(QObject *parent) : QObject(parent), parts_(snapshot, *this, run_flag_)
{
    parts_.attach(bridge);
    parts_.rev.show_first_reading = [this](int value) { emit first_reading(value); };
    // The flag drops at once, but the signal waits for this object's event loop, so its slots do
    // not run inside the uart's callback.
    parts_.uart.on_port_lost = [this](const QString &name) {
        run_flag_ = 0;
        QMetaObject::invokeMethod(
            this, [this, name] { emit port_lost(name); }, Qt::QueuedConnection);
    };
}

SensorLink::~SensorLink()
{
    // The link thread goes before the objects it uses.
    run_flag_ = 0;
}

bool SensorLink::open(const QString &port, int baud)
{
    // Stored before the attempt, so that after a failure port(), device() and open_failure_text()
    // speak of this attempt.
    port_ = port;
    device_ = port_device(port);
    baud_ = baud;
    snapshot.update([baud](SnapshotValues &v) { v.baud = baud; });
    if (!parts_.uart.open_comport(port, QString::number(baud)))
        return false;
    // A script runs one call after another on the same port: a late reply to the last
    // call's final request may still wait there and would spoil the first frame.
    parts_.uart.clear_input();
    // Raised before the worker starts, so that it cannot find the flag still at 0.
    run_flag_ = 1;
    parts_.uart.start_worker();
    return true;
}

void SensorLink::close()
{
    set_sending(false);
    run_flag_ = 0;
    parts_.uart.close_comport();
}

void SensorLink::select_tab(TabId tab)
{
    set_sending(false);
    snapshot.select_tab = tab_index(tab);
    parts_.uart.wake();
}

void SensorLink::trace_wire()
{
    parts_.uart.on_wire = [this](double time, const QByteArray &bytes, bool sent) {
        QMetaObject::invokeMethod(
            this, [this, time, bytes, sent] { emit wire(time, bytes, sent); }, Qt::QueuedConnection);
    };
}

void SensorLink::set_frequency_end(std::function<void(const FreValues &)> show)
{
    // Replaced under the link state lock, so that code holding the lock cannot meet a half-moved
    // function.
    parts_.rev.with_state([&](LinkState &) { parts_.rev.show_frequency_end = std::move(show); });
}

void SensorLink::set_switch_refusal(std::function<void(const SwitchRefusal &)> show)
{
    parts_.rev.with_state([&](LinkState &) { parts_.rev.show_switch_refusal = std::move(show); });
}

QString SensorLink::open_failure_text() const
{
    const QString cannot = QStringLiteral("cannot open the port: ");
    switch (open_failure()) {
    case PortOpenFailure::missing: return cannot + QStringLiteral("no such device (see sensor-cli ports)");
    case PortOpenFailure::busy: return cannot + QStringLiteral("in use by another program");
    case PortOpenFailure::no_permission:
#ifdef Q_OS_LINUX
        return cannot + QStringLiteral("permission denied (add yourself to the dialout group)");
#else
        return cannot + QStringLiteral("permission denied");
#endif
    case PortOpenFailure::not_serial: return cannot + QStringLiteral("not a serial device");
    case PortOpenFailure::none:
    case PortOpenFailure::other: break;
    }
    // Without a known cause the line names the speed instead, as in "cannot open the port at 9600
    // bit/s".
    return QStringLiteral("cannot open the port at %1 bit/s").arg(baud_);
}
