#pragma once
#include <QString>

// Where the system finds a port name: a bare name ("ttyUSB0", as the port list shows it)
// lives in /dev; a path is taken relative to the current folder. Windows names (COM3)
// stay as they are.
QString port_system_location(const QString &name);

// The device itself, links followed: two names for one sensor give the same text.
QString port_device(const QString &name);
