/*
 * Sorts a failed open into a cause from the port's error code and the file system's facts about
 * its path. The tests run in a fixed order, and the first match decides.
 */
#include "link/port_open_failure.h"

#include "link/port_location.h"

#include <QFileInfo>

PortPathFacts port_path_facts(const QString &name)
{
    const QFileInfo info(port_system_location(name));
    PortPathFacts facts;
    facts.exists = info.exists();
    facts.folder = info.isDir();
    facts.regular_file = info.isFile();
    facts.accessible = info.isReadable() && info.isWritable();
    if (!facts.exists && !name.isEmpty() && !name.contains(QLatin1Char('/'))) {
        const QFileInfo here(name);
        facts.folder = here.isDir();
        facts.regular_file = here.isFile();
    }
    return facts;
}

PortOpenFailure classify_port_open_failure(QSerialPort::SerialPortError error, const PortPathFacts &facts)
{
    if (error == QSerialPort::NoError)
        return PortOpenFailure::none;
#ifdef Q_OS_WIN
    // COM names are no paths; a port open elsewhere is refused as access denied.
    Q_UNUSED(facts)
    if (error == QSerialPort::DeviceNotFoundError)
        return PortOpenFailure::missing;
    return error == QSerialPort::PermissionError ? PortOpenFailure::busy : PortOpenFailure::other;
#else
    // With exists false, either flag can only come from the current-folder lookup: a bare
    // "log.txt" absent from /dev but a file here gives not_serial.
    if (!facts.exists)
        return facts.folder || facts.regular_file ? PortOpenFailure::not_serial : PortOpenFailure::missing;
    if (error == QSerialPort::DeviceNotFoundError)
        return PortOpenFailure::missing;
    // Tested before the kind of path, so a folder the user may not write gives no_permission, a
    // writable one not_serial.
    if (error == QSerialPort::PermissionError && !facts.accessible)
        return PortOpenFailure::no_permission;
    if (facts.folder || facts.regular_file)
        return PortOpenFailure::not_serial;
    // The path is accessible and neither file nor folder by now, which leaves another holder as
    // the cause.
    if (error == QSerialPort::PermissionError)
        return PortOpenFailure::busy;
    // A device that is no terminal refuses the terminal settings ("inappropriate ioctl").
    if (error == QSerialPort::UnsupportedOperationError)
        return PortOpenFailure::not_serial;
    return PortOpenFailure::other;
#endif
}
