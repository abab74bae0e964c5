/*
 * Tells what a path names, flushes files and folders to the disk, and renames one file over
 * another, through POSIX calls. The calls that can fail give errno's text through `why`, which may
 * be null. For a replacement to outlast a power cut, the new file is synced first, then renamed,
 * then its folder synced.
 */
#include "platform/file_system.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString errno_text(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

PathKind path_kind(const QString &path, qint64 *size)
{
    struct stat info {};
    // Any failure of stat ends here, so a link that points at nothing, or a path in a folder that
    // may not be searched, counts as missing.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return PathKind::missing;
    if (S_ISREG(info.st_mode)) {
        if (size)
            *size = qint64(info.st_size);
        return PathKind::regular;
    }
    if (S_ISDIR(info.st_mode))
        return PathKind::folder;
    if (S_ISFIFO(info.st_mode))
        return PathKind::fifo;
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return PathKind::device;
    return PathKind::other;
}

bool is_link(const QString &path)
{
    struct stat info {};
    // lstat looks at the link itself, where stat would look at its target.
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool sync_to_disk(const QString &path, QString *why)
{
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = handle >= 0 && ::fsync(handle) == 0;
    // Taken before close(), which may overwrite errno.
    const int error = errno;
    if (handle >= 0)
        ::close(handle);
    if (!synced && why)
        *why = errno_text(error);
    return synced;
}

bool sync_folder(const QString &folder, QString *why)
{
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool synced = handle >= 0 && ::fsync(handle) == 0;
    const int error = errno;
    if (handle >= 0)
        ::close(handle);
    // Some file systems have no way to sync a folder and say so; theirs is no failure.
    if (!synced && handle >= 0 && (error == EINVAL || error == ENOTSUP))
        synced = true;
    if (!synced && why)
        *why = errno_text(error);
    return synced;
}

bool replace_file(const QString &from, const QString &to, QString *why)
{
    // Both names must lie on one file system; otherwise rename fails with EXDEV and copies
    // nothing.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (why)
        *why = errno_text(errno);
    return false;
}

}  // namespace platform
