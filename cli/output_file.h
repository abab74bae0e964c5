#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Result files of sensor-cli. "-" is standard output. A regular file (or a new one) is
// replaced as a whole through a new file beside it, so a failed write keeps the old
// one; anything else (a device, a FIFO) is written into directly and stays what it is.

// Why `path` cannot be written, found before anything is sent; or nothing.
std::optional<QString> output_unwritable(const QString &path);
// False with the reason when the bytes did not all arrive.
bool write_output(const QString &path, const QByteArray &bytes, QString *why);

constexpr char kStandardOutput[] = "-";
