/*
 * Builds the port list from a cached platform listing plus the extra paths, which are read from
 * the environment and checked on each call. A change in the watched folder only marks the cache
 * stale; the next ports() call does the new listing.
 */
#include "link/port_enumeration.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace {
// Even without a change notice the list is asked again after this long.
constexpr qint64 kRelistMs = 30000;
}  // namespace

PortEnumeration::PortEnumeration()
{
    if (QFileInfo::exists(QStringLiteral("/dev")))
        device_folder_.addPath(QStringLiteral("/dev"));
    QObject::connect(&device_folder_, &QFileSystemWatcher::directoryChanged, [this] { stale_ = true; });
}

QStringList PortEnumeration::ports()
{
    // Without a watched folder no change notice can come, so the cache is then bypassed on every
    // call.
    if (stale_ || device_folder_.directories().isEmpty() || !since_listing_.isValid()
        || since_listing_.elapsed() >= kRelistMs) {
        platform_ports_.clear();
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            platform_ports_ << info.portName();
        stale_ = false;
        since_listing_.start();
    }
    QStringList all = platform_ports_;
    const QString extra = qEnvironmentVariable("SENSOR_ASSISTANT_EXTRA_PORTS");
    for (const QString &path : extra.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        if (QFileInfo::exists(path))
            all << path;
    }
    return all;
}
