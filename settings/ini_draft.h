#pragma once
#include "settings/whole_file.h"

#include <QByteArray>
#include <functional>
#include <optional>

class QSettings;

// The text of an INI file exactly as Qt's settings class writes it (its order of keys,
// its escapes), for a file that is then written whole: the class itself writes only in
// place, which keeps neither the old file on a failure nor a device at the path.
struct IniText {
    QByteArray bytes;
    std::optional<FileFailure> failure;  // set: `bytes` is empty
};
// `fill` sets the keys on a settings object of a draft in a scratch folder; `path` names
// the file the text is for, in a failure.
IniText ini_text(const QString &path, const std::function<void(QSettings &)> &fill);
