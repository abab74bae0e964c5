#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Reading and writing whole files so that every result is what happened: a file counts
// as written only once every byte reached the disk and the new file replaced the old one
// in one step, and a path that names a FIFO or a device is never opened where a regular
// file is expected (opening a FIFO blocks until a writer comes; a device never ends).

// Why a file could not be read or written. The window words it in its language from
// the kind; `detail` is the system's own text, where there is one.
struct FileFailure {
    enum class Kind {
        missing,        // nothing at the path (reading), or its folder is missing (writing)
        folder,         // the path is a folder
        not_a_file,     // a FIFO, a device, a socket: refused without opening it
        too_large,      // larger than the reader's limit
        unreadable,     // open or read failed (permission, I/O error)
        changed,        // the file's size changed while it was read
        unwritable,     // a new file cannot be created in the folder
        write_failed,   // a write or the close failed (a full disk, an I/O error)
        sync_failed,    // the disk did not confirm the data
        size_mismatch,  // the file written does not hold what was written
        replace_failed  // the new file could not take the old one's place
    };
    Kind kind = Kind::unreadable;
    QString path;
    QString detail;
};

// English, for sensor-cli and the diagnostics: "config.ini: no space left on device (write failed)".
QString file_failure_text(const FileFailure &failure);

// Why `path` is no regular file of at most `max_bytes` that could be read, found without
// opening it; or nothing. `size` (when given) gets its size.
std::optional<FileFailure> regular_file_refusal(const QString &path, qint64 max_bytes, qint64 *size = nullptr);

struct WholeFileRead {
    QByteArray bytes;
    std::optional<FileFailure> failure;  // set: `bytes` is empty
};
// The whole regular file, read once; refused as above before it is opened.
WholeFileRead read_whole_file(const QString &path, qint64 max_bytes);

// What to do when the path to write is a symbolic link.
enum class LinkPolicy {
    write_target,  // the regular file it names is replaced (a user's link to their own file)
    replace_link,  // the link itself is replaced by the new file (the program's own records)
};

// Makes `bytes` the whole content of `path`: a new file in the same folder, every write
// checked, synced to the disk and closed, its size verified, then renamed over the old
// one. A failure leaves the old file as it was and removes the new one. A path (or a
// link's target) that is a folder, a FIFO or a device is refused, never written into.
std::optional<FileFailure> write_whole_file(const QString &path, const QByteArray &bytes,
                                            LinkPolicy links = LinkPolicy::write_target);

// Appends `bytes` to the regular file at `path` (created when missing): every write
// checked, and the close too. A FIFO or device at the path is refused, never opened.
std::optional<FileFailure> append_to_file(const QString &path, const QByteArray &bytes);
