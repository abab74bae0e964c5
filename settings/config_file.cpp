#include "settings/config_file.h"

#include "settings/ini_draft.h"

#include <QSettings>

StoredSettings::StoredSettings(const QString &path)
{
    // Looked at before the settings class opens it: a FIFO would hold the window's
    // thread until a writer came, a device would never end.
    if ((failure_ = regular_file_refusal(path, kMaxConfigBytes))) {
        if (failure_->kind == FileFailure::Kind::missing)
            failure_.reset();
        else
            reading_ = Reading::Unreadable;
        return;
    }
    QSettings file(path, QSettings::IniFormat);
    const QStringList keys = file.allKeys();
    if (file.status() == QSettings::AccessError) {
        reading_ = Reading::Unreadable;
        failure_ = FileFailure{FileFailure::Kind::unreadable, path, QString()};
    }
    const auto damaged = [this] {
        if (reading_ == Reading::Whole)
            reading_ = Reading::Damaged;
    };
    if (file.status() == QSettings::FormatError)
        damaged();
    for (const QString &key : keys) {
        // A line such as "=x" reads as a key without a name, which Qt will not look up.
        if (key.isEmpty()) {
            damaged();
            continue;
        }
        // From disk every value is text; within one run Qt's cache may still hold the
        // number or boolean that was written. Lists, byte arrays and variants are no text.
        const QVariant value = file.value(key);
        switch (value.type()) {
        case QVariant::String:
        case QVariant::Int:
        case QVariant::UInt:
        case QVariant::LongLong:
        case QVariant::ULongLong: values_.insert(key, value.toString()); break;
        case QVariant::Bool:
            values_.insert(key, value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            break;
        default: damaged(); break;
        }
    }
}

std::optional<QString> StoredSettings::text(const char *key) const
{
    const auto found = values_.constFind(QString::fromLatin1(key));
    if (found == values_.constEnd())
        return std::nullopt;
    return *found;
}

bool StoredSettings::is_true(const char *key) const { return text(key) == QStringLiteral("true"); }

bool StoredSettings::not_false(const char *key) const { return text(key) != QStringLiteral("false"); }

std::optional<int> StoredSettings::whole(const char *key) const
{
    const auto value = text(key);
    if (!value)
        return std::nullopt;
    bool ok = false;
    const int number = value->toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

BoundedText bounded_send_text(const QString &text)
{
    if (text.size() <= kMaxSendTextChars)
        return {text, false};
    int keep = kMaxSendTextChars;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return {text.left(keep), true};
}

std::optional<FileFailure> write_settings(const QString &path, const SettingsValues &values)
{
    // The old text keys first, so that the ones not written now keep their values; what
    // was not text in the old file is dropped.
    const StoredSettings old(path);
    const IniText text = ini_text(path, [&](QSettings &file) {
        for (auto it = old.all().constBegin(); it != old.all().constEnd(); ++it)
            file.setValue(it.key(), it.value());
        for (const auto &entry : values)
            file.setValue(entry.first, entry.second);
    });
    if (text.failure)
        return text.failure;
    return write_whole_file(path, text.bytes);
}
