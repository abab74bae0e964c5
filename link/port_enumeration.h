#pragma once
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QStringList>

// The serial ports present, in the platform's stable order, followed by the device
// paths named in SENSOR_ASSISTANT_EXTRA_PORTS that exist now.
//
// Asking the platform costs tens of milliseconds on a machine with many terminals, too
// much for a refresh every two seconds; so the platform's list is asked again only when
// the device folder changed (a port plugged in or out) or a while has passed.
class PortEnumeration {
public:
    PortEnumeration();
    QStringList ports();

private:
    QFileSystemWatcher device_folder_;
    QStringList platform_ports_;
    QElapsedTimer since_listing_;
    bool stale_ = true;
};
