#pragma once
#include <QString>
#include <QStringList>

// The program keeps config.ini, setup/ and save/ in the folder it is started in. Where
// that folder may not be written (the program installed under Program Files, started from
// the Windows Start menu), --data-folder makes it work in a folder of the user's own, as
// the Linux menu entry's launcher does.

// The option, and what it names: <the user's data folder>/sensor-assistant, which is
// $XDG_DATA_HOME/sensor-assistant (~/.local/share/sensor-assistant) on Linux and
// %LOCALAPPDATA%\sensor-assistant on Windows.
inline constexpr char kDataFolderOption[] = "--data-folder";
QString user_data_folder();

// When `arguments` hold --data-folder, creates `folder` if it is missing and makes it the
// current folder. False, with the reason in `why`, when it can be neither made nor entered.
bool enter_data_folder(const QStringList &arguments, const QString &folder, QString *why);
