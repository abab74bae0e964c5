#pragma once
#include <QByteArray>
#include <QString>

// Files the targets write: a folder of this run's own, made once, and in it names never
// used before (the settings class keeps what it read of a path, and a file of the same size
// written within the same millisecond would look unchanged to it).
QString scratch_folder();
QString fresh_path(const QString &pattern);  // "%1" is replaced by a serial number
bool write_file(const QString &path, const QByteArray &bytes);
