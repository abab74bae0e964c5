#include "protocols/model_file.h"

#include "protocols/number_text.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

QString reg_key(int row, const char *field) { return QStringLiteral("reg%1%2").arg(row).arg(QLatin1String(field)); }

// Count field text as a number; the field's validator only lets digits in, so
// anything else is treated like an empty field.
int count_or(const QString &field, int empty_value)
{
    const auto value = whole_number(field);
    return value ? int(qBound<qint64>(0, *value, kMaxRegisterCount)) : empty_value;
}

// INI values holding an unquoted comma come back as lists; a hand-edited file may
// have one, and the text is still the whole value.
QString text_value(const QSettings &file, const QString &key)
{
    const QVariant value = file.value(key);
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

}  // namespace

bool is_safe_model_name(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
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
    // QSettings would read a missing file as empty anyway; checking first keeps a
    // settings object from ever being bound to a file that does not exist.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    const QSettings file(path, QSettings::IniFormat);
    const int count = qBound(0, file.value(QStringLiteral("row"), 0).toInt(), kMaxModelRows);

    ModelData model;
    model.rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        ModelRow row;
        row.type = text_value(file, reg_key(i, "rw"));
        row.address = text_value(file, reg_key(i, "value"));
        row.name = text_value(file, reg_key(i, "name"));
        if (!row.address.isEmpty())
            model.polling_list.append(ModbusEntry{i, row.address, row.type});
        model.rows.append(row);
    }
    return model;
}

ModelSaveResult save_model_file(const QString &name, int row_count, const QVector<ModelEditorRow> &table,
                                const QString &folder)
{
    const QString path = model_file_path(name, folder);
    if (path.isEmpty())
        return ModelSaveResult::UnsafeName;
    if (!QDir().mkpath(folder))
        return ModelSaveResult::WriteFailed;

    static const char *const kFields[3] = {"rw", "value", "name"};
    QSettings file(path, QSettings::IniFormat);
    file.setValue(QStringLiteral("col"), 3);
    file.setValue(QStringLiteral("row"), row_count);
    for (int i = 0; i < row_count && i < table.size(); ++i)
        for (int c = 0; c < 3; ++c)
            if (table[i][size_t(c)])
                file.setValue(reg_key(i, kFields[c]), *table[i][size_t(c)]);
    file.sync();
    return file.status() == QSettings::NoError ? ModelSaveResult::Saved : ModelSaveResult::WriteFailed;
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
