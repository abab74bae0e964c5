/*
 * Turns port names into paths and resolves links.
 */
#include "link/port_location.h"

#include <QDir>
#include <QFileInfo>

QString port_system_location(const QString &name)
{
#ifdef Q_OS_WIN
    return name;
#else
    if (!name.contains(QLatin1Char('/')))
        return QStringLiteral("/dev/") + name;
    return QDir::isRelativePath(name) ? QDir::cleanPath(QDir::current().absoluteFilePath(name)) : name;
#endif
}

QString port_device(const QString &name)
{
    const QString location = port_system_location(name);
    const QString canonical = QFileInfo(location).canonicalFilePath();
    // canonicalFilePath() is empty when nothing exists at the path, so an absent port still yields
    // its cleaned location.
    return canonical.isEmpty() ? QDir::cleanPath(location) : canonical;
}
