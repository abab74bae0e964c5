#pragma once
#include "protocols/modbus_rtu.h"
#include "settings/whole_file.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <optional>

// Model files: one register list per sensor model, "<folder>/__<name>__.inf", in
// Qt's INI settings format with every key in [General]:
//   col = 3, row = n, reg{i}rw = type, reg{i}value = hex address, reg{i}name = name.
// Non-ASCII text is stored as \x escapes, as QSettings writes it with no codec.

inline QString default_model_folder() { return QStringLiteral("./setup"); }

// A model name is used as part of a file name, so it must stay a plain name inside
// the folder: not empty, not "." or "..", no '/' or '\', no control character.
bool is_safe_model_name(const QString &name);
// A name a new model may take: safe, and none of : * ? " < > | either (what Windows
// refuses in file names). Models saved earlier under such names still load.
bool is_portable_model_name(const QString &name);

// The file name of a model: "__<name>__.inf".
QString model_file_name(const QString &name);

// "<folder>/__<name>__.inf"; empty for an unsafe name.
QString model_file_path(const QString &name, const QString &folder = default_model_folder());

// Every file name in the folder ending in ".inf" (exact case), in the order the
// folder lists them; a missing folder gives an empty list.
QStringList list_inf_files(const QString &folder = default_model_folder());

// The model list's text for a listed file: the name less its first two and last six
// characters ("__A__.inf" -> "A"; a shorter name such as "x.inf" gives "").
QString model_entry_text(const QString &file_name);

// One row of the register table: address text, name and type, each empty when its
// key is missing.
struct ModelRow {
    QString address;
    QString name;
    QString type;
};

struct ModelData {
    QVector<ModelRow> rows;       // the register table's rows, in order
    ModbusPollList polling_list;  // rows with a non-empty address, in row order
    bool trimmed = false;         // the file had values that were cut or rows skipped
    // Why nothing was read: the file is missing, is no regular file (a FIFO or a device
    // is never opened), is too large or cannot be read.
    std::optional<FileFailure> failure;
};

// What the loader takes from a file. Every repaint of the register table lays out its
// texts, so a damaged or hostile file must not bring megabytes of text into it.
constexpr int kMaxModelRows = 10000;       // rows beyond are skipped
constexpr int kMaxModelNameChars = 256;    // a longer name is cut
constexpr int kMaxModelAddressChars = 32;  // a longer address or type is no register:
constexpr int kMaxModelTypeChars = 32;     // the row stays empty and is not polled

// A model file larger than this is no register list (10000 rows of the longest values
// take less): it is not read, so that loading stays quick on the window's thread.
constexpr qint64 kMaxModelFileBytes = 16 * 1024 * 1024;

// Loads a model. A missing folder or file (said in `failure`), a file without a numeric
// "row", or an unsafe name gives an empty result (no rows, nothing polled). Values are read as the
// file holds them (an unquoted comma is part of the text), within the caps above.
ModelData load_product_inf(const QString &name, const QString &folder = default_model_folder());

// The model editor's table: each row holds three cells (type, address, name); a cell
// never typed into does not exist.
using ModelEditorRow = std::array<std::optional<QString>, 3>;

enum class ModelSaveResult { Saved, UnsafeName, WriteFailed };

// Writes col = 3 and row = `row_count`, then for rows 0..row_count-1 the cells that
// exist. The register keys of an existing file are removed first; other keys stay. Creates
// the folder when missing. The file is replaced as a whole (write_whole_file): a failure
// keeps the old one, and a FIFO or device at the path is neither read nor written; why
// goes to `failure` (when given). An empty name counts as unsafe; the window asks for a
// name first.
ModelSaveResult save_model_file(const QString &name, int row_count, const QVector<ModelEditorRow> &table,
                                const QString &folder = default_model_folder(), FileFailure *failure = nullptr);

// The editor's register count buttons, given the count field's text; each returns
// the new count. "+": empty counts as 0, grows up to 99. "-": empty counts as 1,
// shrinks down to 1. "确定": empty counts as 1, otherwise unchanged (0 possible).
constexpr int kMaxRegisterCount = 99;
int register_count_add(const QString &field);
int register_count_sub(const QString &field);
int register_count_ok(const QString &field);
