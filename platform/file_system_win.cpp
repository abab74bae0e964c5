/*
 * Tells what a path names, flushes a file to the disk, and moves one file over another, through
 * Win32 calls. Paths go through native() first; failures are told through `why`, whose text comes
 * from the thread's last error and so must be fetched before another call changes it.
 */
#include "platform/file_system.h"

#include <QDir>

#include <windows.h>

namespace platform {

namespace {

QString last_error_text()
{
    wchar_t *text = nullptr;
    const DWORD error = GetLastError();
    // The system allocates the buffer, which LocalFree releases below. When it has no text for the
    // error, `text` stays null and the message falls back to the number, as in "error 5".
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString message = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    return message;
}

std::wstring native(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }

}  // namespace

PathKind path_kind(const QString &path, qint64 *size)
{
    if (path.isEmpty())
        return PathKind::missing;
    const std::wstring name = native(path);
    // Device names (COM1, NUL, \\.\COM10) are no files, whatever folder they seem to be in.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    // Access 0 asks only for information about the file, without the right to read or write it. A
    // folder can be opened only with FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Attributes without a handle mean that something is there but would not open, so it is not
    // called missing.
    if (file == INVALID_HANDLE_VALUE)
        return attributes == INVALID_FILE_ATTRIBUTES ? PathKind::missing : PathKind::other;
    const DWORD type = GetFileType(file);
    PathKind kind = PathKind::other;
    // Folders are of the disk type as well; only the attribute tells them from regular files.
    if (type == FILE_TYPE_DISK) {
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            kind = PathKind::folder;
        } else {
            kind = PathKind::regular;
            LARGE_INTEGER bytes{};
            if (size && GetFileSizeEx(file, &bytes))
                *size = qint64(bytes.QuadPart);
        }
    } else if (type == FILE_TYPE_PIPE) {
        kind = PathKind::fifo;
    } else if (type == FILE_TYPE_CHAR) {
        kind = PathKind::device;
    }
    CloseHandle(file);
    return kind;
}

bool is_link(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    // Junctions carry this attribute too and count as links; a path without attributes does not.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool sync_to_disk(const QString &path, QString *why)
{
    // FlushFileBuffers needs a handle with write access; it flushes the file, whichever handle wrote it.
    HANDLE file = CreateFileW(native(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool synced = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file);
    // Fetched before CloseHandle, which may replace the last error.
    if (!synced && why)
        *why = last_error_text();
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return synced;
}

// Windows keeps a folder's entries itself; the rename writes through (MOVEFILE_WRITE_THROUGH).
bool sync_folder(const QString &, QString *) { return true; }

bool replace_file(const QString &from, const QString &to, QString *why)
{
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy
    // and a delete, which would not be one step.
    if (MoveFileExW(native(from).c_str(), native(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (why)
        *why = last_error_text();
    return false;
}

}  // namespace platform
