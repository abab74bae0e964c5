#include "cli/output_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cstdio>

namespace {

bool is_standard_output(const QString &path) { return path == QLatin1String(kStandardOutput); }

// A path that names something other than a regular file or a folder.
bool is_special(const QFileInfo &file) { return file.exists() && !file.isFile() && !file.isDir(); }

}  // namespace

std::optional<QString> output_unwritable(const QString &path)
{
    if (is_standard_output(path))
        return std::nullopt;
    const QFileInfo file(path);
    if (file.isDir())
        return QStringLiteral("cannot write %1: it is a folder").arg(path);
    if (is_special(file))
        return file.isWritable()
            ? std::nullopt
            : std::optional<QString>(QStringLiteral("cannot write %1: permission denied").arg(path));
    const QString folder = QFileInfo(file.exists() ? file.canonicalFilePath() : path).absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("cannot write %1: the folder %2 does not exist").arg(path, folder);
    // The file is replaced through a new one beside it: the folder must take one.
    QTemporaryFile probe(folder + QStringLiteral("/.sensor-cli-XXXXXX"));
    if (!probe.open())
        return QStringLiteral("cannot write %1: %2").arg(path, probe.errorString());
    return std::nullopt;
}

bool write_output(const QString &path, const QByteArray &bytes, QString *why)
{
    if (is_standard_output(path)) {
        const bool whole = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
        if (std::fflush(stdout) != 0 || !whole) {
            *why = QStringLiteral("cannot write to standard output");
            return false;
        }
        return true;
    }
    const QFileInfo info(path);
    if (is_special(info)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size()) {
            *why = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
            return false;
        }
        return true;
    }
    // Through a link, the file it names is replaced, not the link.
    QSaveFile file(info.exists() ? info.canonicalFilePath() : path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *why = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
