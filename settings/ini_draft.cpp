#include "settings/ini_draft.h"

#include <QSettings>
#include <QTemporaryDir>
#include <limits>

IniText ini_text(const QString &path, const std::function<void(QSettings &)> &fill)
{
    IniText result;
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        result.failure = FileFailure{FileFailure::Kind::unwritable, path, scratch.errorString()};
        return result;
    }
    const QString draft = scratch.filePath(QStringLiteral("draft.ini"));
    {
        QSettings file(draft, QSettings::IniFormat);
        fill(file);
        file.sync();
        if (file.status() != QSettings::NoError) {
            result.failure = FileFailure{FileFailure::Kind::unwritable, path, scratch.path()};
            return result;
        }
    }
    // No limit but the memory: the draft holds what the caller just set.
    WholeFileRead read = read_whole_file(draft, std::numeric_limits<qint64>::max());
    // With no key set the class writes no file: the text is empty.
    if (read.failure && read.failure->kind != FileFailure::Kind::missing) {
        read.failure->path = path;
        result.failure = read.failure;
        return result;
    }
    result.bytes = std::move(read.bytes);
    return result;
}
