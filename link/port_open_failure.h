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

// What the file system says about the path a port name stands for (port_system_location).
struct PortPathFacts {
    bool exists = false;
    bool folder = false;
    bool regular_file = false;
    bool accessible = false;  // readable and writable by this user
};
// `name` as the user gave it. A bare name is looked up in /dev; when it is not there but
// the current folder holds a file or a folder of that name, that is what the user meant,
// and it is no serial device either: `exists` stays false, `regular_file` or `folder` says so.
PortPathFacts port_path_facts(const QString &name);

// The cause of a failed open() from the port's error and its path.
PortOpenFailure classify_port_open_failure(QSerialPort::SerialPortError error, const PortPathFacts &facts);
