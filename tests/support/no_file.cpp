/*
 * Puts a FIFO or a device node, directly or behind a symbolic link, where a test expects a regular
 * file. place_no_file() records the layout in a NoFile, and unchanged() later compares the file
 * system with that record. Neither opens the node, so neither can block on a FIFO.
 */
#include "no_file.h"

#include "fifo_watch.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace testsupport {

namespace {

#ifdef Q_OS_UNIX
mode_t kind_of(const QString &path)
{
    struct stat info {};
    // lstat does not follow links, so a link swapped in for the node shows up as a change. A
    // missing node gives 0, which matches neither kind.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}
#endif

}  // namespace

bool NoFile::unchanged() const
{
#ifdef Q_OS_UNIX
    if (QFileInfo(path).isSymLink() != link)
        return false;
    return kind_of(thing) == (device ? S_IFCHR : S_IFIFO);
#else
    return false;
#endif
}

NoFile place_no_file(const QString &path, const QString &what)
{
    NoFile made;
    made.path = path;
    made.link = what.startsWith(QLatin1String("link"));
    made.device = what.endsWith(QLatin1String("device"));
    made.thing = made.link ? QFileInfo(path).absolutePath() + (made.device ? "/own-zero" : "/own-fifo") : path;
#ifdef Q_OS_UNIX
    if (made.device) {
        if (::mknod(QFile::encodeName(made.thing).constData(), S_IFCHR | 0600, makedev(1, 5)) != 0)
            made.why_not = QStringLiteral("no device of the test's own: mknod needs root (%1)")
                               .arg(QString::fromLocal8Bit(std::strerror(errno)));
    } else if (!make_fifo(made.thing)) {
        made.why_not = QStringLiteral("no FIFO could be made: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Linking only after the node exists keeps an earlier reason in why_not from being
    // overwritten.
    if (made.made() && made.link && !QFile::link(made.thing, path))
        made.why_not = QStringLiteral("no link could be made at %1").arg(path);
#else
    made.why_not = QStringLiteral("FIFOs and devices as POSIX has them");
#endif
    return made;
}

}  // namespace testsupport
