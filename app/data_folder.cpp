/*
 * Moves the program into the user's own data folder when the option asks for it; relative paths
 * opened afterwards resolve there, so this has to come before the settings are read.
 */
#include "app/data_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString user_data_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sensor-assistant");
}

bool enter_data_folder(const QStringList &arguments, const QString &folder, QString *why)
{
    if (!arguments.contains(QLatin1String(kDataFolderOption)))
        return true;
    // mkpath creates missing parents and accepts an existing folder, so a path that exists after a
    // failure is taken for something else.
    if (!QDir().mkpath(folder)) {
        *why = QFileInfo::exists(folder) ? QStringLiteral("%1 is no folder").arg(QDir::toNativeSeparators(folder))
                                         : QStringLiteral("%1 cannot be created").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    if (!QDir::setCurrent(folder)) {
        *why = QStringLiteral("%1 cannot be entered").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    return true;
}
