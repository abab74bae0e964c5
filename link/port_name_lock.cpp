/*
 * Derives a lock file from a port path and holds it through a QLockFile. take() drops any earlier
 * lock, then keeps the new one in lock_ until release(), the next take() or destruction.
 */
#include "link/port_name_lock.h"

#include "link/port_location.h"

#include <QFileInfo>
#include <QStandardPaths>

QString serial_lock_file(const QString &location)
{
#ifdef Q_OS_WIN
    Q_UNUSED(location)
    return QString();
#else
    // The folders in the order Qt SerialPort tries them.
    const QStringList folders{QStringLiteral("/var/lock"),
                              QStringLiteral("/etc/locks"),
                              QStringLiteral("/var/spool/locks"),
                              QStringLiteral("/var/spool/uucp"),
                              QStringLiteral("/tmp"),
                              QStringLiteral("/var/tmp"),
                              QStringLiteral("/var/lock/lockdev"),
                              QStringLiteral("/run/lock"),
                              QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    const QString devices = QStringLiteral("/dev/");
    // "/dev/serial/by-id/x" becomes "serial_by-id_x", while a path outside /dev keeps its first
    // slash as an underscore: "/tmp/tty0" gives "_tmp_tty0".
    QString name = location.startsWith(devices) ? location.mid(devices.size()) : location;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const QString &folder : folders) {
        const QFileInfo info(folder);
        if (info.isReadable() && info.isWritable())
            return folder + QStringLiteral("/LCK..") + name;
    }
    return QString();
#endif
}

QString serial_open_path(const QString &name)
{
#ifdef Q_OS_WIN
    return port_system_location(name);
#else
    return port_device(name);
#endif
}

bool PortNameLock::take(const QString &location)
{
    // The old lock goes even if the new attempt fails. Were it still held on the same file,
    // tryLock() below would fail against this very object.
    release();
    const QString file = serial_lock_file(location);
    if (file.isEmpty())
        return true;
    auto lock = std::make_unique<QLockFile>(file);
    // Held for as long as the port is open, however long that is.
    lock->setStaleLockTime(0);
    if (!lock->tryLock())
        return false;
    lock_ = std::move(lock);
    return true;
}

void PortNameLock::release() { lock_.reset(); }
