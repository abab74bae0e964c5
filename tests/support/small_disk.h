#pragma once
#include <QString>

// A small file system of the test's own that a test can fill up: a tmpfs mounted in a
// mount namespace private to the test process, so that nothing outside sees it and it
// goes with the process. Where the system grants no namespace (a container without mount
// rights, user namespaces switched off), the tests that need it skip and say why.
namespace testsupport {

// Mounts the small disk. Call it first in main(), before anything starts a thread: the
// system makes a private mount namespace only for a process with one thread. As root
// the namespace is all it takes; any other user gets a user namespace of their own that
// maps them to themselves, and the capabilities it brings are dropped again after the
// mount, so the test runs with the rights it had (folder permissions still bind).
void prepare_small_disk();

// A fresh folder on the small disk while the object lives, and the working directory
// while `enter()` holds; the folder and anything left filling the disk go with it.
class SmallDisk {
public:
    SmallDisk();
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // False where no small disk could be mounted; `why_not()` says why in one line.
    bool available() const { return !folder_.isEmpty(); }
    QString why_not() const;
    QString folder() const { return folder_; }
    QString path(const QString &name) const { return folder_ + QLatin1Char('/') + name; }

    // Makes the folder the working directory until the object dies.
    void enter();
    // Takes every byte left on the disk: the next write that needs a new block fails with
    // "No space left on device". False when the disk could not be filled.
    bool fill();
    // Gives the space back.
    void make_room();

private:
    QString folder_;
    QString previous_dir_;
};

}  // namespace testsupport

// Skips the test function, in one line, where there is no small disk.
#define SA_REQUIRE_SMALL_DISK(disk)                                                                                    \
    do {                                                                                                               \
        if (!(disk).available())                                                                                       \
            QSKIP(qPrintable((disk).why_not()));                                                                       \
    } while (false)
