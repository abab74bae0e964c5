/*
 * Makes one temporary folder on first use, removed when the program exits normally, numbers the
 * paths in it from 1, and counts a short write as a failure.
 */
#include "fuzz/scratch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

QString scratch_folder()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/sensor-fuzz-XXXXXX"));
    return folder.path();
}

QString fresh_path(const QString &pattern)
{
    static qint64 serial = 0;
    return scratch_folder() + QLatin1Char('/') + pattern.arg(++serial);
}

bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}
