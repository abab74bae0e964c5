#pragma once
#include <QString>
#include <cstdint>

// The file-system calls that Qt does not offer in the form the program needs: what a
// path names without opening it (opening a FIFO blocks, reading a device never ends),
// flushing a file to the disk, and replacing a file by another in one step. The system
// calls behind it live in file_system_posix.cpp and file_system_win.cpp.
namespace platform {

enum class PathKind {
    missing,
    regular,
    folder,
    fifo,
    device,  // character or block device
    other,   // a socket, or anything else that holds no file
};

// What `path` names, links followed; `size` (when given) gets a regular file's size.
PathKind path_kind(const QString &path, qint64 *size = nullptr);
// True when `path` itself is a symbolic link (whatever it points at, if anything).
bool is_link(const QString &path);

// Writes what the system still holds of the closed file at `path` to the disk. False
// with the system's reason in `why` when the disk refused it.
bool sync_to_disk(const QString &path, QString *why);

// Writes the folder's entries to the disk, so that a file renamed into it stays there
// after a power cut. True where the system has no such step (it keeps entries itself).
bool sync_folder(const QString &folder, QString *why);

// Renames `from` over `to` in one step: a reader sees the old file or the new one,
// never neither. A link at `to` is replaced, not followed. False with the reason.
bool replace_file(const QString &from, const QString &to, QString *why);

}  // namespace platform
