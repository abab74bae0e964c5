#pragma once
#include <QSerialPort>
#include <QString>

// Why a port did not open, as far as the system tells. Qt reports a port that another
// program holds (its lock, or the exclusive mode of the terminal) and a device the user
// may not open alike, as a permission error: what the device allows the user tells them
// apart.
enum class PortOpenFailure {
    none,
    missing,        // no such device
    busy,           // in use by another program
    no_permission,  // the user may not open it
    not_serial,     // a regular file, a folder, a device that is no terminal
    other,          // the device refused the line settings, or anything else
};

// What the file system says about a port's path.
struct PortPathFacts {
    bool exists = false;
    bool folder = false;
    bool regular_file = false;
    bool accessible = false;  // readable and writable by this user
};
PortPathFacts port_path_facts(const QString &location);

// The cause of a failed open() from the port's error and its path.
PortOpenFailure classify_port_open_failure(QSerialPort::SerialPortError error, const PortPathFacts &facts);
