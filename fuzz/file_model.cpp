// Model files: the loader's caps whatever the file holds, and a loaded model saved by the
// editor loads again as it was.
#include "fuzz/file_readers.h"
#include "protocols/model_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A long model is checked on its caps alone.
constexpr int kRoundTripRows = 64;

void check_caps(const ModelData &model)
{
    FUZZ_CHECK(!model.failure);
    FUZZ_CHECK(model.rows.size() <= kMaxModelRows);
    for (const ModelRow &row : model.rows) {
        FUZZ_CHECK(row.address.size() <= kMaxModelAddressChars && row.type.size() <= kMaxModelTypeChars);
        FUZZ_CHECK(row.name.size() <= kMaxModelNameChars);
    }
    int previous = -1;
    for (const ModbusEntry &entry : model.polling_list) {
        FUZZ_CHECK(entry.row > previous && entry.row < model.rows.size());
        FUZZ_CHECK(!entry.address.isEmpty() && entry.address == model.rows[entry.row].address);
        FUZZ_CHECK(entry.type == model.rows[entry.row].type);
        previous = entry.row;
    }
}

}  // namespace

void read_model_file(FuzzInput &in)
{
    // Saving writes, syncs and renames files, far slower than reading: only inputs that ask
    // for it save what they read.
    const bool save_again = in.byte() & 1;
    const QString folder = scratch_folder() + QStringLiteral("/setup");
    const QString name = QFileInfo(fresh_path(QStringLiteral("m%1"))).fileName();
    const QString path = model_file_path(name, folder);
    QDir().mkpath(folder);
    if (!write_file(path, in.rest()))
        return;
    const ModelData model = load_product_inf(name, folder);
    QFile::remove(path);
    check_caps(model);
    if (!save_again || model.trimmed || model.rows.size() > kRoundTripRows)
        return;
    QVector<ModelEditorRow> table;
    for (const ModelRow &row : model.rows)
        table.append(ModelEditorRow{row.type, row.address, row.name});
    const QString copy = name + QStringLiteral("-saved");
    FileFailure why;
    FUZZ_CHECK(save_model_file(copy, model.rows.size(), table, folder, &why) == ModelSaveResult::Saved);
    const ModelData again = load_product_inf(copy, folder);
    QFile::remove(model_file_path(copy, folder));
    FUZZ_CHECK(!again.failure && !again.trimmed && again.rows.size() == model.rows.size());
    for (int i = 0; i < model.rows.size(); ++i) {
        FUZZ_CHECK(again.rows[i].address == model.rows[i].address);
        FUZZ_CHECK(again.rows[i].type == model.rows[i].type);
        FUZZ_CHECK(again.rows[i].name == model.rows[i].name);
    }
}
