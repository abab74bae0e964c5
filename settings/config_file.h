#pragma once
#include <QHash>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

// The settings file, config.ini in the working directory, in Qt's INI format.
inline const char *const kConfigFile = "config.ini";

// The values of a settings file as text. A key that is missing, or that Qt reads back
// as anything but one text (a list, a byte array, a variant), counts as missing, so a
// damaged file behaves like one without those keys.
class StoredSettings {
public:
    StoredSettings() = default;
    explicit StoredSettings(const QString &path);

    std::optional<QString> text(const char *key) const;
    // "true" turns it on; anything else, missing included, leaves it off.
    bool is_true(const char *key) const;
    // "false" turns it off; anything else, missing included, leaves it on.
    bool not_false(const char *key) const;
    // A whole number in decimal; nothing for anything else.
    std::optional<int> whole(const char *key) const;
    // Every key read as text.
    const QHash<QString, QString> &all() const { return values_; }

private:
    QHash<QString, QString> values_;
};

using SettingsValues = QVector<QPair<QString, QVariant>>;

// Writes `values` over the file at `path`; its other keys, and those not written this
// time, keep what they held. The file is replaced as a whole (temporary copy, then a
// rename), so a failure leaves the old file as it was. False when it could not be written.
bool write_settings(const QString &path, const SettingsValues &values);
