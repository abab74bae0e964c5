#pragma once
#include <QLockFile>
#include <QString>
#include <memory>

// The lock file that Qt SerialPort takes for the path it opens: "LCK.." and the path
// (without its "/dev/"), slashes as underscores, in the first of the usual lock folders
// this user may write. Empty where
// there is none, and on Windows, where the system itself keeps a port to one program.
QString serial_lock_file(const QString &location);

// The path QSerialPort opens for the port `name`: the device itself, links followed
// (port_device), so that the lock QSerialPort takes is the device's under any name. On
// Windows the name as it is: a COM name is no path, and the system keeps a port to one
// program.
QString serial_open_path(const QString &name);

// The lock file of the name a port was opened by, when that is not the device itself.
// QSerialPort opens the device, links followed, and takes the device's lock, so that one
// device under any two names is opened once; this one keeps the name's lock too, so that
// a program that opens the port by the same name (a link) finds it in use as before.
class PortNameLock {
public:
    // False when another program holds it; true when taken or there is nothing to take.
    bool take(const QString &location);
    void release();

private:
    std::unique_ptr<QLockFile> lock_;
};
