#pragma once
#include "settings/whole_file.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

// The settings file, config.ini in the working directory, in Qt's INI format.
inline const char *const kConfigFile = "config.ini";

// A settings file larger than this is not one the program wrote (its longest value, the
// send text, is bounded): it is not read, so that start-up stays quick whatever the file holds.
inline constexpr qint64 kMaxConfigBytes = 16 * 1024 * 1024;

// The values of a settings file as text. A key that is missing, or that Qt reads back
// as anything but one text (a list, a byte array, a variant), counts as missing, so a
// damaged file behaves like one without those keys.
class StoredSettings {
public:
    // How far the file could be read.
    enum class Reading {
        Whole,       // every key (or no file at all)
        Damaged,     // some lines or values could not be read: they count as missing
        Unreadable,  // the file is there but is no regular file, cannot be opened, or is too large:
                     // every key counts as missing
    };

    StoredSettings() = default;
    explicit StoredSettings(const QString &path);

    Reading reading() const { return reading_; }
    // Why the file was Unreadable.
    const std::optional<FileFailure> &failure() const { return failure_; }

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
    Reading reading_ = Reading::Whole;
    std::optional<FileFailure> failure_;
};

// The send text is kept to this many characters: laid out as one line, a text of
// megabytes would hold the window up for minutes.
inline constexpr int kMaxSendTextChars = 64 * 1024;

// `text` cut to kMaxSendTextChars (never between the halves of a surrogate pair);
// `cut` says whether anything was dropped.
struct BoundedText {
    QString text;
    bool cut;
};
BoundedText bounded_send_text(const QString &text);

using SettingsValues = QVector<QPair<QString, QVariant>>;

// Writes `values` over the file at `path`; its other keys, and those not written this
// time, keep what they held. The file is replaced as a whole (write_whole_file), so a
// failure leaves the old file as it was; a FIFO or device at the path (or at the end of
// a link) is neither read nor written. Nothing when written, else why not.
std::optional<FileFailure> write_settings(const QString &path, const SettingsValues &values);
