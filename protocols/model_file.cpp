#include "protocols/model_file.h"

#include "protocols/number_text.h"
#include "settings/ini_draft.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <functional>

namespace {

QString reg_key(int row, const char *field) { return QStringLiteral("reg%1%2").arg(row).arg(QLatin1String(field)); }

// Count field text as a number; the field's validator only lets digits in, so
// anything else is treated like an empty field.
int count_or(const QString &field, int empty_value)
{
    const auto value = whole_number(field);
    return value ? int(qBound<qint64>(0, *value, kMaxRegisterCount)) : empty_value;
}

bool is_register_key(const QString &key)
{
    if (!key.startsWith(QLatin1String("reg")))
        return false;
    int i = 3;
    while (i < key.size() && key[i] >= QLatin1Char('0') && key[i] <= QLatin1Char('9'))
        ++i;
    if (i == 3)
        return false;
    const QStringRef field = key.midRef(i);
    return field == QLatin1String("rw") || field == QLatin1String("value") || field == QLatin1String("name");
}

// A value as the file holds it, escapes undone; `cut` when the file held more than
// was read.
struct FileValue {
    QString text;
    bool cut = false;
};

// Longest line taken from a model file: a name at its cap takes 1536 bytes when every
// character is a \x escape. The rest of a longer line is skipped unread.
constexpr qint64 kMaxLineBytes = 4096;
// Far above any cap, so that a cut value is always seen as cut.
constexpr int kMaxValueChars = 1024;

// Undoes the INI escapes as Qt's settings class does, but keeps commas: the settings
// class would split "a,b" into a list, and the model's text is the whole value.
FileValue ini_value(const QByteArray &raw)
{
    static const char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                       {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    FileValue v;
    QString &out = v.text;
    int i = 0;
    const int n = raw.size();
    while (i < n && (raw[i] == ' ' || raw[i] == '\t'))
        ++i;
    bool quoted = false;
    bool in_quotes = false;
    int keep = 0;  // trailing blanks before this point came from escapes or quotes
    auto hex_digit = [](char c) {
        return (c >= '0' && c <= '9') ? c - '0'
            : (c >= 'a' && c <= 'f')  ? c - 'a' + 10
            : (c >= 'A' && c <= 'F')  ? c - 'A' + 10
                                      : -1;
    };
    while (i < n && out.size() <= kMaxValueChars) {
        const char c = raw[i++];
        if (c == '"') {
            quoted = true;
            in_quotes = !in_quotes;
            if (!in_quotes)
                while (i < n && (raw[i] == ' ' || raw[i] == '\t'))
                    ++i;
            keep = out.size();
            continue;
        }
        if (c != '\\') {
            out += QLatin1Char(c);
            continue;
        }
        if (i >= n)
            break;
        const char e = raw[i++];
        bool simple = false;
        for (const auto &pair : kEscapes)
            if (e == pair[0]) {
                out += QLatin1Char(pair[1]);
                simple = true;
                break;
            }
        if (!simple && e == 'x') {
            int code = 0;
            bool any = false;
            for (; i < n && hex_digit(raw[i]) >= 0; ++i, any = true)
                code = (code << 4 | hex_digit(raw[i])) & 0xFFFFFF;
            if (any)
                out += QChar(ushort(code));
        } else if (!simple && e >= '0' && e <= '7') {
            int code = e - '0';
            for (; i < n && raw[i] >= '0' && raw[i] <= '7'; ++i)
                code = (code << 3 | (raw[i] - '0')) & 0xFFFFFF;
            out += QChar(ushort(code));
        }
        keep = out.size();
    }
    if (i < n)
        v.cut = true;
    if (!quoted)
        while (out.size() > keep && (out.endsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char('\t'))))
            out.chop(1);
    // The settings class wraps a text holding a zero character as @String(...), and doubles
    // a leading '@' of any other so that it is not read as such a tag.
    if (out.startsWith(QLatin1String("@String(")) && out.endsWith(QLatin1Char(')')))
        out = out.mid(8, out.size() - 9);
    else if (out.startsWith(QLatin1String("@@")))
        out.remove(0, 1);
    return v;
}

// The keys of the general section that `wanted` accepts, each line read at most to
// kMaxLineBytes (a longer one gives a cut value). `failure` is set when the file cannot
// be opened.
QHash<QString, FileValue> read_general_keys(const QString &path, const std::function<bool(const QString &)> &wanted,
                                            std::optional<FileFailure> &failure)
{
    QHash<QString, FileValue> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failure = FileFailure{FileFailure::Kind::unreadable, path, file.errorString()};
        return keys;
    }
    bool general = true;
    while (!file.atEnd()) {
        QByteArray line = file.readLine(kMaxLineBytes);
        const bool overlong = !line.endsWith('\n') && !file.atEnd();
        if (overlong) {
            QByteArray rest;
            do
                rest = file.readLine(kMaxLineBytes);
            while (!rest.isEmpty() && !rest.endsWith('\n'));
        }
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[')) {
            const int close = trimmed.indexOf(']');
            const QByteArray section = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
            general = section.isEmpty() || qstricmp(section.constData(), "general") == 0;
            continue;
        }
        const int equals = line.indexOf('=');
        if (!general || equals < 0)
            continue;
        const QString key = QString::fromLatin1(line.left(equals).trimmed());
        if (!wanted(key))
            continue;
        FileValue value = ini_value(line.mid(equals + 1));
        value.cut = value.cut || overlong;
        keys.insert(key, value);
    }
    return keys;
}

}  // namespace

bool is_safe_model_name(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

bool is_portable_model_name(const QString &name)
{
    // The characters Windows allows in no file name: a model file made on one system is
    // taken to the other.
    static const QString kNotInWindowsNames = QStringLiteral(":*?\"<>|");
    if (!is_safe_model_name(name))
        return false;
    for (const QChar c : name)
        if (kNotInWindowsNames.contains(c))
            return false;
    return true;
}

QString model_file_name(const QString &name) { return QStringLiteral("__") + name + QStringLiteral("__.inf"); }

QString model_file_path(const QString &name, const QString &folder)
{
    if (!is_safe_model_name(name))
        return {};
    return folder + QLatin1Char('/') + model_file_name(name);
}

QStringList list_inf_files(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    QStringList found;
    for (const QString &file : dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted))
        if (file.endsWith(QLatin1String(".inf"), Qt::CaseSensitive))
            found << file;
    return found;
}

QString model_entry_text(const QString &file_name)
{
    if (file_name.size() <= 8)
        return {};
    return file_name.mid(2, file_name.size() - 8);
}

ModelData load_product_inf(const QString &name, const QString &folder)
{
    const QString path = model_file_path(name, folder);
    if (path.isEmpty())
        return {};
    ModelData model;
    // Looked at before it is opened: a FIFO would hold the window's thread.
    if ((model.failure = regular_file_refusal(path, kMaxModelFileBytes)))
        return model;
    // Register keys of rows the table can hold, and the row count; nothing else is kept.
    const auto wanted = [](const QString &key) {
        return key == QLatin1String("row") || (is_register_key(key) && key.size() <= 3 + 5 + 5);
    };
    const QHash<QString, FileValue> file = read_general_keys(path, wanted, model.failure);
    if (model.failure)
        return model;

    bool ok = false;
    const int declared = file.value(QStringLiteral("row")).text.trimmed().toInt(&ok);
    if (!ok)
        return model;
    if (declared < 0 || declared > kMaxModelRows)
        model.trimmed = true;
    const int count = qBound(0, declared, kMaxModelRows);

    // Rows stay at their numbers: a skipped row is an empty one.
    model.rows.resize(count);
    for (int i = 0; i < count; ++i) {
        const FileValue type = file.value(reg_key(i, "rw"));
        const FileValue address = file.value(reg_key(i, "value"));
        const FileValue row_name = file.value(reg_key(i, "name"));
        if (type.cut || type.text.size() > kMaxModelTypeChars || address.cut
            || address.text.size() > kMaxModelAddressChars) {
            model.trimmed = true;
            continue;
        }
        ModelRow &row = model.rows[i];
        row.type = type.text;
        row.address = address.text;
        row.name = row_name.text.left(kMaxModelNameChars);
        if (row_name.cut || row_name.text.size() > kMaxModelNameChars)
            model.trimmed = true;
        if (!row.address.isEmpty())
            model.polling_list.append(ModbusEntry{i, row.address, row.type});
    }
    return model;
}

ModelSaveResult save_model_file(const QString &name, int row_count, const QVector<ModelEditorRow> &table,
                                const QString &folder, FileFailure *failure)
{
    const QString path = is_portable_model_name(name) ? model_file_path(name, folder) : QString();
    if (path.isEmpty())
        return ModelSaveResult::UnsafeName;
    const auto failed = [failure](const FileFailure &why) {
        if (failure)
            *failure = why;
        return ModelSaveResult::WriteFailed;
    };
    if (!QDir().mkpath(folder))
        return failed({FileFailure::Kind::unwritable, folder, QString()});
    // The keys of an earlier model of this name stay, but for its rows, which must not
    // outlive it. The settings class reads it only once it is known to be a regular file.
    std::optional<FileFailure> refused = regular_file_refusal(path, kMaxModelFileBytes);
    const bool earlier = !refused;
    if (refused && refused->kind != FileFailure::Kind::missing)
        return failed(*refused);
    refused.reset();

    static const char *const kFields[3] = {"rw", "value", "name"};
    const IniText text = ini_text(path, [&](QSettings &draft) {
        if (earlier) {
            const QSettings old(path, QSettings::IniFormat);
            for (const QString &key : old.allKeys())
                if (!is_register_key(key))
                    draft.setValue(key, old.value(key));
            if (old.status() == QSettings::AccessError)
                refused = FileFailure{FileFailure::Kind::unreadable, path, QString()};
        }
        draft.setValue(QStringLiteral("col"), 3);
        draft.setValue(QStringLiteral("row"), row_count);
        for (int i = 0; i < row_count && i < table.size(); ++i)
            for (int c = 0; c < 3; ++c)
                if (table[i][size_t(c)])
                    draft.setValue(reg_key(i, kFields[c]), *table[i][size_t(c)]);
    });
    if (refused)  // the earlier file's other keys would be lost
        return failed(*refused);
    if (text.failure)
        return failed(*text.failure);
    if (const auto not_written = write_whole_file(path, text.bytes))
        return failed(*not_written);
    return ModelSaveResult::Saved;
}

int register_count_add(const QString &field)
{
    const int count = count_or(field, 0);
    return count < kMaxRegisterCount ? count + 1 : count;
}

int register_count_sub(const QString &field)
{
    const int count = count_or(field, 1);
    return count > 1 ? count - 1 : count;
}

int register_count_ok(const QString &field) { return count_or(field, 1); }
