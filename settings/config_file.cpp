#include "settings/config_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

StoredSettings::StoredSettings(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return;
    if (info.isFile() && info.size() > kMaxConfigBytes) {
        reading_ = Reading::Unreadable;
        return;
    }
    QSettings file(path, QSettings::IniFormat);
    const QStringList keys = file.allKeys();
    if (file.status() == QSettings::AccessError)
        reading_ = Reading::Unreadable;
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

bool write_settings(const QString &path, const SettingsValues &values, QString *why)
{
    // Qt's settings class writes in place; it writes a fresh draft here (the old text
    // keys first, so the ones not written now keep their values), and only the
    // finished draft replaces the file. What was not text in the old file is dropped.
    const auto failed = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return failed(scratch.errorString());
    const QString draft = scratch.filePath(QStringLiteral("config.ini"));
    const StoredSettings old(path);
    {
        QSettings file(draft, QSettings::IniFormat);
        for (auto it = old.all().constBegin(); it != old.all().constEnd(); ++it)
            file.setValue(it.key(), it.value());
        for (const auto &entry : values)
            file.setValue(entry.first, entry.second);
        file.sync();
        if (file.status() != QSettings::NoError)
            return failed(QStringLiteral("draft not written"));
    }
    QFile written(draft);
    if (!written.open(QIODevice::ReadOnly))
        return failed(written.errorString());
    const QByteArray bytes = written.readAll();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return failed(out.errorString());
    if (out.write(bytes) != bytes.size()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return failed(reason);
    }
    return out.commit() || failed(out.errorString());
}
