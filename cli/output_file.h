#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Result files of sensor-cli. "-" is standard output, and so is any name of the file it
// goes to (/dev/stdout): written there, after what went before. A regular file (or a new one) is
// replaced as a whole (settings/whole_file.h): a failed write keeps the old one. A device
// or a FIFO is written into and stays what it is; its open and its writes may wait for a
// reader, and an interrupt ends that wait.

// Why `path` cannot be written, found before anything is sent; or nothing.
std::optional<QString> output_unwritable(const QString &path);

// True for "-" and for a name of the file standard output goes to (/dev/stdout).
bool output_is_standard_output(const QString &path);

// The file `path` names, links and ".." resolved, so that two names of one file give the
// same text ("-" for standard output under any name).
QString output_identity(const QString &path);

struct OutputFailure {
    bool interrupted = false;  // given up on an interrupt while it waited
    QString why;               // one line: what and why
};
// Nothing when every byte arrived, else why not.
std::optional<OutputFailure> write_output(const QString &path, const QByteArray &bytes);

constexpr char kStandardOutput[] = "-";
