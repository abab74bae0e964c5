#pragma once
#include <QString>
#include <QStringList>

// What the window program prints for --help and --version instead of opening its
// window: both work without a display (and make its manual page).
enum class ProgramRequest { window, help, version };
ProgramRequest program_request(const QStringList &arguments);  // without the program name
QString program_help_text();
QString program_version_text();
