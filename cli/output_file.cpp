#include "cli/output_file.h"

#include "platform/console.h"
#include "platform/file_system.h"
#include "settings/whole_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

namespace {

// A path that names something other than a regular file or a folder.
bool is_special(const QFileInfo &file) { return file.exists() && !file.isFile() && !file.isDir(); }

// Where a write of `path` lands: links followed to their end (also one to a file not
// there yet), the folder's own links and ".." resolved.
QString landing_path(const QString &path)
{
    QString at = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40 && platform::is_link(at); ++hops)
        at = QFileInfo(at).symLinkTarget();
    const QFileInfo file(at);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(at) : folder + QLatin1Char('/') + file.fileName();
}

std::optional<OutputFailure> failure_of(const platform::BlockingWrite &write, const QString &what)
{
    if (write.written())
        return std::nullopt;
    if (write.status == platform::BlockingWrite::Status::interrupted)
        return OutputFailure{true, QStringLiteral("interrupted while writing %1").arg(what)};
    return OutputFailure{false, QStringLiteral("cannot write %1: %2").arg(what, write.error.toLower())};
}

}  // namespace

bool output_is_standard_output(const QString &path)
{
    return path == QLatin1String(kStandardOutput) || platform::names_standard_output(path);
}

std::optional<QString> output_unwritable(const QString &path)
{
    if (output_is_standard_output(path))
        return std::nullopt;
    const QFileInfo file(path);
    if (file.isDir())
        return QStringLiteral("cannot write %1: it is a folder").arg(path);
    if (is_special(file))
        return file.isWritable()
            ? std::nullopt
            : std::optional<QString>(QStringLiteral("cannot write %1: permission denied").arg(path));
    const QString folder = QFileInfo(landing_path(path)).absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("cannot write %1: the folder %2 does not exist").arg(path, folder);
    // The file is replaced through a new one beside it: the folder must take one.
    QTemporaryFile probe(folder + QStringLiteral("/.sensor-cli-XXXXXX"));
    if (!probe.open())
        return QStringLiteral("cannot write %1: %2").arg(path, probe.errorString());
    return std::nullopt;
}

QString output_identity(const QString &path)
{
    return output_is_standard_output(path) ? QString::fromLatin1(kStandardOutput) : landing_path(path);
}

std::optional<OutputFailure> write_output(const QString &path, const QByteArray &bytes)
{
    if (output_is_standard_output(path))
        return failure_of(platform::write_all(stdout, bytes), QStringLiteral("to standard output"));
    const platform::PathKind kind = platform::path_kind(path);
    if (kind == platform::PathKind::fifo || kind == platform::PathKind::device)
        return failure_of(platform::write_into(path, bytes), path);
    // Through a link, the file it names is replaced, not the link.
    if (auto failed = write_whole_file(landing_path(path), bytes)) {
        failed->path = path;  // as the user named it
        return OutputFailure{false, QStringLiteral("cannot write %1").arg(file_failure_text(*failed))};
    }
    return std::nullopt;
}
