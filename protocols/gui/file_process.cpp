#include "protocols/gui/file_process.h"

#include "app/gui/main_ui.h"
#include "link/com_rev_data.h"
#include "protocols/gui/mb_list.h"
#include "protocols/model_file.h"
#include "ui/language_page.h"
#include "ui/own_texts.h"

#include <QTimer>

namespace {

QTableWidgetItem *centred(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

}  // namespace

FileProcess::FileProcess(MainUi &main, ComRevData &rev, MbList &editor)
    : folder(default_model_folder()),
      main_(main),
      rev_(rev),
      editor_(editor)
{
    get_inf_file();
    list_idr_file();
    connect(&editor_, &MbList::model_saved, this, &FileProcess::model_saved);
}

QString FileProcess::add_model_text() const { return ui_text(QStringLiteral("添加型号"), main_.language_mode); }

void FileProcess::get_inf_file()
{
    dirs.clear();
    // Such a file (left by an older version) would stand in the list as a second
    // add-model entry that opens the editor, at start too; it cannot be loaded.
    for (const QString &file : list_inf_files(folder))
        if (!is_add_model_name(model_entry_text(file)))
            dirs << file;
    openfile_name = dirs.isEmpty() ? QString() : model_entry_text(dirs.first());
}

void FileProcess::list_idr_file()
{
    QComboBox *list = main_.comboBox_3;
    list->clear();
    for (const QString &file : dirs)
        list->addItem(model_entry_text(file));
    list->addItem(add_model_text());
}

void FileProcess::select_file()
{
    const QString text = main_.comboBox_3->currentText();
    if (text == add_model_text()) {
        editor_.open_mb_list();
        return;
    }
    openfile_name = text;
    load_product_inf();
}

void FileProcess::load_product_inf()
{
    const ModelData model = ::load_product_inf(openfile_name, folder);
    QTableWidget *table = main_.tableWidget;
    table->setColumnCount(3);
    table->setRowCount(model.rows.size());
    // Column 2 is left alone: each value stays until its register is read again.
    for (int i = 0; i < model.rows.size(); ++i) {
        table->setItem(i, 0, centred(model.rows[i].address));
        table->setItem(i, 1, centred(model.rows[i].name));
    }
    rev_.with_state([&](LinkState &s) { s.modbus.set_polling_list(model.polling_list); });
    if (model.failure) {
        // Queued, as below; said at each pick, since each pick reads the file again.
        QTimer::singleShot(0, this, [this, failure = *model.failure] {
            const int language = main_.language_mode;
            editor_.show_message(
                own_text(u8"型号文件无法读取", language).arg(failure.path, file_failure_reason(failure, language)));
        });
    }
    if (model.trimmed && !trimmed_noticed_.contains(openfile_name)) {
        trimmed_noticed_.insert(openfile_name);
        // Queued: at start the model loads before the window is shown, and the
        // notice is modal.
        QTimer::singleShot(0, this,
                           [this] { editor_.show_message(own_text(u8"型号文件有截断", main_.language_mode)); });
    }
}

void FileProcess::select_stored_model(const QString &stored_name)
{
    QComboBox *list = main_.comboBox_3;
    const int found = stored_name.isEmpty() ? -1 : list->findText(stored_name);
    list->setCurrentIndex(found >= 0 && found < dirs.size() ? found : 0);
    // Only the add-model entry: nothing to load, and no editor pops up at start.
    if (dirs.isEmpty())
        return;
    select_file();
}

void FileProcess::model_saved(const QString &name)
{
    QComboBox *list = main_.comboBox_3;
    const int index = list->currentIndex();
    list->setItemText(index, name);
    list->addItem(add_model_text());
    const QString file = model_file_name(name);
    if (!dirs.contains(file))
        dirs.append(file);
    list->setCurrentIndex(index);
    select_file();
}
