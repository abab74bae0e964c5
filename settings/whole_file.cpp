#include "settings/whole_file.h"

#include "platform/file_system.h"
#include "ui/own_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

FileFailure failure(FileFailure::Kind kind, const QString &path, const QString &detail = {})
{
    return FileFailure{kind, path, detail};
}

std::optional<FileFailure> kind_refusal(platform::PathKind kind, const QString &path)
{
    switch (kind) {
    case platform::PathKind::folder: return failure(FileFailure::Kind::folder, path);
    case platform::PathKind::fifo:
    case platform::PathKind::device:
    case platform::PathKind::other: return failure(FileFailure::Kind::not_a_file, path);
    case platform::PathKind::missing:
    case platform::PathKind::regular: break;
    }
    return std::nullopt;
}

// Writes all of `bytes` to an open, unbuffered file; false on any short write.
bool write_all(QFile &file, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The file a write of `path` replaces: under write_target the file at the end of a chain
// of links (a link to a link stays a link). Empty for a chain that never ends.
QString target_of(const QString &path, LinkPolicy links)
{
    if (links == LinkPolicy::replace_link)
        return path;
    constexpr int kMaxLinks = 40;  // as the system follows them
    QString target = path;
    for (int hops = 0; platform::is_link(target); ++hops) {
        const QString next = QFileInfo(target).symLinkTarget();
        // A reparse point that names no target (a cloud file on Windows) is the file itself.
        if (next.isEmpty())
            return target;
        if (hops == kMaxLinks)
            return {};
        target = next;
    }
    return target;
}

// A new file beside `target` under a name no file has yet, made by this call alone and
// with the permissions of any new file of the user (a temporary file's are private).
bool open_draft(QFile &draft, const QString &target)
{
    constexpr quint32 kNames = 36u * 36 * 36 * 36 * 36 * 36;  // six letters or digits
    for (int attempt = 0; attempt < 100; ++attempt) {
        const quint32 n = QRandomGenerator::global()->bounded(kNames);
        draft.setFileName(QStringLiteral("%1.%2").arg(target, QStringLiteral("%1").arg(n, 6, 36, QLatin1Char('0'))));
        if (draft.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return true;
        if (!draft.exists())
            return false;  // refused for another reason than the name
    }
    return false;
}

// Removes the draft unless it became the file.
struct DraftCleanup {
    QFile &draft;
    bool keep = false;
    ~DraftCleanup()
    {
        if (!keep) {
            draft.close();
            draft.remove();
        }
    }
};

}  // namespace

QString file_failure_text(const FileFailure &f)
{
    QString what;
    switch (f.kind) {
    case FileFailure::Kind::missing: what = QStringLiteral("no such file or folder"); break;
    case FileFailure::Kind::folder: what = QStringLiteral("it is a folder"); break;
    case FileFailure::Kind::not_a_file: what = QStringLiteral("not a regular file (a FIFO or a device)"); break;
    case FileFailure::Kind::too_large: what = QStringLiteral("too large"); break;
    case FileFailure::Kind::unreadable: what = QStringLiteral("cannot be read"); break;
    case FileFailure::Kind::changed: what = QStringLiteral("changed while it was read"); break;
    case FileFailure::Kind::unwritable: what = QStringLiteral("cannot be created"); break;
    case FileFailure::Kind::write_failed: what = QStringLiteral("write failed"); break;
    case FileFailure::Kind::sync_failed: what = QStringLiteral("the disk did not confirm the data"); break;
    case FileFailure::Kind::size_mismatch: what = QStringLiteral("the file written is incomplete"); break;
    case FileFailure::Kind::replace_failed: what = QStringLiteral("cannot replace the old file"); break;
    }
    if (!f.detail.isEmpty())
        what = QStringLiteral("%1 (%2)").arg(f.detail.toLower(), what);
    return QStringLiteral("%1: %2").arg(f.path, what);
}

QString file_failure_reason(const FileFailure &f, int language)
{
    const char *key = nullptr;
    switch (f.kind) {
    case FileFailure::Kind::missing: key = u8"文件不存在"; break;
    case FileFailure::Kind::folder: key = u8"是文件夹"; break;
    case FileFailure::Kind::not_a_file: key = u8"不是普通文件"; break;
    case FileFailure::Kind::too_large: key = u8"文件过大"; break;
    case FileFailure::Kind::unreadable: key = u8"文件无法读取"; break;
    case FileFailure::Kind::changed: key = u8"读取时被改动"; break;
    case FileFailure::Kind::unwritable: key = u8"无法新建文件"; break;
    case FileFailure::Kind::write_failed: key = u8"写入失败"; break;
    case FileFailure::Kind::sync_failed: key = u8"磁盘未确认"; break;
    case FileFailure::Kind::size_mismatch: key = u8"写入不完整"; break;
    case FileFailure::Kind::replace_failed: key = u8"无法替换原文件"; break;
    }
    const QString why = own_text(key, language);
    if (f.detail.isEmpty())
        return why;
    return why + (language == 1 ? QStringLiteral(": ") : QStringLiteral("：")) + f.detail;
}

std::optional<FileFailure> regular_file_refusal(const QString &path, qint64 max_bytes, qint64 *size)
{
    qint64 bytes = 0;
    const platform::PathKind kind = platform::path_kind(path, &bytes);
    if (kind == platform::PathKind::missing)
        return failure(FileFailure::Kind::missing, path);
    if (auto refused = kind_refusal(kind, path))
        return refused;
    if (bytes > max_bytes)
        return failure(FileFailure::Kind::too_large, path);
    if (size)
        *size = bytes;
    return std::nullopt;
}

WholeFileRead read_whole_file(const QString &path, qint64 max_bytes)
{
    WholeFileRead result;
    qint64 size = 0;
    if ((result.failure = regular_file_refusal(path, max_bytes, &size)))
        return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.failure = failure(FileFailure::Kind::unreadable, path, file.errorString());
        return result;
    }
    // One byte past the size seen: a file that grew since is noticed, not cut.
    QByteArray bytes = file.read(size + 1);
    if (file.error() != QFileDevice::NoError) {
        result.failure = failure(FileFailure::Kind::unreadable, path, file.errorString());
        return result;
    }
    if (bytes.size() != size) {
        result.failure = failure(FileFailure::Kind::changed, path);
        return result;
    }
    result.bytes = std::move(bytes);
    return result;
}

std::optional<FileFailure> write_whole_file(const QString &path, const QByteArray &bytes, LinkPolicy links)
{
    const QString target = target_of(path, links);
    if (target.isEmpty())
        return failure(FileFailure::Kind::unwritable, path, QStringLiteral("Too many levels of symbolic links"));
    if (!(links == LinkPolicy::replace_link && platform::is_link(target)))
        if (auto refused = kind_refusal(platform::path_kind(target), path))
            return refused;
    const QString folder = QFileInfo(target).absolutePath();
    if (platform::path_kind(folder) != platform::PathKind::folder)
        return failure(FileFailure::Kind::missing, path);

    QFile draft;
    if (!open_draft(draft, target))
        return failure(FileFailure::Kind::unwritable, path, draft.errorString());
    DraftCleanup cleanup{draft};
    // A file in place is replaced by one that keeps its permissions.
    if (platform::path_kind(target) == platform::PathKind::regular)
        draft.setPermissions(QFile::permissions(target));
    if (!write_all(draft, bytes))
        return failure(FileFailure::Kind::write_failed, path, draft.errorString());
    draft.close();
    if (draft.error() != QFileDevice::NoError)
        return failure(FileFailure::Kind::write_failed, path, draft.errorString());
    const QString draft_path = draft.fileName();
    QString why;
    if (!platform::sync_to_disk(draft_path, &why))
        return failure(FileFailure::Kind::sync_failed, path, why);
    qint64 written = -1;
    if (platform::path_kind(draft_path, &written) != platform::PathKind::regular || written != bytes.size())
        return failure(FileFailure::Kind::size_mismatch, path);
    if (!platform::replace_file(draft_path, target, &why))
        return failure(FileFailure::Kind::replace_failed, path, why);
    cleanup.keep = true;  // it is the file now
    // The rename itself is on the disk only once the folder is.
    if (!platform::sync_folder(folder, &why))
        return failure(FileFailure::Kind::sync_failed, path, why);
    return std::nullopt;
}

std::optional<FileFailure> append_to_file(const QString &path, const QByteArray &bytes)
{
    if (auto refused = kind_refusal(platform::path_kind(path), path))
        return refused;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return failure(FileFailure::Kind::unwritable, path, file.errorString());
    // What part of a failed append reached the file is taken back: the file ends with
    // the last whole append, never in the middle of one.
    const qint64 before = file.size();
    if (!write_all(file, bytes)) {
        const QString why = file.errorString();
        file.resize(before);
        return failure(FileFailure::Kind::write_failed, path, why);
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        const QString why = file.errorString();
        QFile::resize(path, before);
        return failure(FileFailure::Kind::write_failed, path, why);
    }
    return std::nullopt;
}
