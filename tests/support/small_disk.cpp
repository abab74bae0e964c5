#include "small_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace testsupport {

namespace {

// 1 MiB: every file the tests write before they fill it fits many times over, and
// filling it takes a moment.
constexpr const char *kMountOptions = "size=1m,mode=0700";

QString mount_point;  // empty: no small disk
QString why_none = QStringLiteral("no small disk: prepare_small_disk() was not called first in main()");

#ifdef Q_OS_LINUX

QString errno_text() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool write_proc(const char *file, const QByteArray &text)
{
    const int handle = ::open(file, O_WRONLY | O_CLOEXEC);
    const bool written = handle >= 0 && ::write(handle, text.constData(), size_t(text.size())) == text.size();
    if (handle >= 0)
        ::close(handle);
    return written;
}

// A user namespace mapping the user to themselves, with the mount namespace it owns.
bool enter_own_user_namespace(QString *why)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        *why = QStringLiteral("no small disk: no user namespace for the mount (%1)").arg(errno_text());
        return false;
    }
    if (!write_proc("/proc/self/setgroups", "deny")
        || !write_proc("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
        || !write_proc("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1")) {
        *why = QStringLiteral("no small disk: the user namespace's maps cannot be written (%1)").arg(errno_text());
        return false;
    }
    return true;
}

// Back to the rights the process started with: none beyond its user's.
bool drop_capabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capset, &header, data) == 0;
}

// A folder of this user's to mount on, the same in every run: the mount is seen only
// inside the process, so runs side by side share the folder, not the disk.
QString mount_folder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/sa-small-disk-%1").arg(::geteuid());
    const QByteArray name = QFile::encodeName(folder);
    ::mkdir(name.constData(), 0700);
    struct stat info {};
    if (::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
        return folder;
    QTemporaryDir fresh(QDir::tempPath() + QStringLiteral("/sa-small-disk-XXXXXX"));
    fresh.setAutoRemove(false);
    return fresh.isValid() ? fresh.path() : QString();
}

#endif

}  // namespace

void prepare_small_disk()
{
#ifdef Q_OS_LINUX
    const bool root = ::geteuid() == 0;
    if (root) {
        if (::unshare(CLONE_NEWNS) != 0) {
            why_none = QStringLiteral("no small disk: no private mount namespace (%1)").arg(errno_text());
            return;
        }
    } else if (!enter_own_user_namespace(&why_none)) {
        return;
    }
    // Mounts made here must not reach the namespace this one was copied from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why_none = QStringLiteral("no small disk: mounts cannot be made private (%1)").arg(errno_text());
        return;
    }
    const QString folder = mount_folder();
    if (folder.isEmpty()) {
        why_none = QStringLiteral("no small disk: no folder to mount it on");
        return;
    }
    if (::mount("sa-small-disk", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, kMountOptions)
        != 0) {
        why_none = QStringLiteral("no small disk: tmpfs cannot be mounted (%1)").arg(errno_text());
        return;
    }
    if (!root && !drop_capabilities()) {
        why_none =
            QStringLiteral("no small disk: the namespace's capabilities cannot be dropped (%1)").arg(errno_text());
        return;
    }
    mount_point = folder;
#else
    why_none = QStringLiteral("no small disk: it needs Linux mount namespaces");
#endif
}

SmallDisk::SmallDisk()
{
    if (mount_point.isEmpty())
        return;
    QTemporaryDir dir(mount_point + QStringLiteral("/disk-XXXXXX"));
    dir.setAutoRemove(false);
    if (dir.isValid())
        folder_ = dir.path();
}

SmallDisk::~SmallDisk()
{
    make_room();
    if (!previous_dir_.isEmpty())
        QDir::setCurrent(previous_dir_);
    if (!folder_.isEmpty())
        QDir(folder_).removeRecursively();
}

QString SmallDisk::why_not() const
{
    return mount_point.isEmpty() ? why_none : QStringLiteral("no small disk: no folder could be made on it");
}

void SmallDisk::enter()
{
    if (previous_dir_.isEmpty())
        previous_dir_ = QDir::currentPath();
    QDir::setCurrent(folder_);
}

bool SmallDisk::fill()
{
#ifdef Q_OS_LINUX
    if (!available())
        return false;
    const QByteArray filler = QFile::encodeName(mount_point + QStringLiteral("/filler"));
    const int handle = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (handle < 0)
        return false;
    // Large pieces first, then single bytes for what the last block left.
    static const char zeros[64 * 1024] = {};
    int error = 0;
    for (const size_t piece : {sizeof zeros, size_t(4096), size_t(1)}) {
        while (::write(handle, zeros, piece) > 0) {}
        error = errno;
    }
    ::close(handle);
    return error == ENOSPC;
#else
    return false;
#endif
}

void SmallDisk::make_room()
{
    if (!mount_point.isEmpty())
        QFile::remove(mount_point + QStringLiteral("/filler"));
}

}  // namespace testsupport
