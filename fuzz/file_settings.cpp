// The settings file: every key reads back as the text it holds, and what the window writes
// over it (its own keys, the others kept) reads back as it was written.
#include "fuzz/file_readers.h"
#include "settings/config_file.h"

#include <QFile>

namespace {

// A file read once under a name of its own (see fresh_path).
StoredSettings read_fresh(const QString &path)
{
    const QString fresh = fresh_path(QStringLiteral("read%1.ini"));
    if (!QFile::rename(path, fresh))
        return StoredSettings();
    const StoredSettings stored(fresh);
    QFile::remove(fresh);
    return stored;
}

}  // namespace

void read_settings_file(FuzzInput &in)
{
    const bool save_again = in.byte() & 1;  // saving is slow (see read_model_file)
    const QByteArray bytes = in.rest();
    const QString path = fresh_path(QStringLiteral("config%1.ini"));
    if (!write_file(path, bytes))
        return;
    const StoredSettings stored = read_fresh(path);
    FUZZ_CHECK(stored.reading() != StoredSettings::Reading::Unreadable);
    for (auto it = stored.all().constBegin(); it != stored.all().constEnd(); ++it) {
        FUZZ_CHECK(!it.key().isEmpty());
        const QByteArray key = it.key().toLatin1();
        if (QString::fromLatin1(key) != it.key())
            continue;  // the accessors take Latin-1 keys, as the program's are
        FUZZ_CHECK(stored.text(key.constData()) == it.value());
        bool number = false;
        const int value = it.value().toInt(&number, 10);
        FUZZ_CHECK(stored.whole(key.constData()) == (number ? std::optional<int>(value) : std::nullopt));
    }
    const BoundedText send_text = bounded_send_text(stored.text("tx_edit").value_or(QString()));
    FUZZ_CHECK(send_text.text.size() <= kMaxSendTextChars);
    if (!save_again)
        return;

    SettingsValues values;
    values.append({QStringLiteral("Baudrate"), QStringLiteral("9600")});
    values.append({QStringLiteral("tx_edit"), send_text.text});
    const QString saved = fresh_path(QStringLiteral("saved%1.ini"));
    if (!write_file(saved, bytes))
        return;
    FUZZ_CHECK(!write_settings(saved, values));
    const StoredSettings again = read_fresh(saved);
    FUZZ_CHECK(again.reading() == StoredSettings::Reading::Whole);
    FUZZ_CHECK(again.text("Baudrate") == QStringLiteral("9600") && again.text("tx_edit") == send_text.text);
    // The program's keys are those of the general section; keys of other sections, which it
    // neither reads nor writes, are the settings class's to name (it writes a section named
    // "general" in any case as "General").
    for (auto it = stored.all().constBegin(); it != stored.all().constEnd(); ++it)
        if (!it.key().contains(QLatin1Char('/')) && it.key() != QLatin1String("Baudrate")
            && it.key() != QLatin1String("tx_edit"))
            FUZZ_CHECK(again.all().value(it.key()) == it.value());
}
