/*
 * Edits a register list in a dialog table and writes it out as a model file. The count field sets
 * the number of rows through the add, sub and ok handlers. Saving checks the count, then the name,
 * then the write itself, and only a written file closes the dialog and announces the model.
 */
#include "protocols/gui/mb_list.h"

#include "app/gui/main_ui.h"
#include "link/gui/com_dialog.h"
#include "protocols/model_file.h"
#include "protocols/number_text.h"
#include "ui/gui/centering.h"
#include "ui/language_page.h"
#include "ui/own_texts.h"

#include <QHeaderView>
#include <QIntValidator>

MbList::MbList(MainUi &main, ComDialog &warning) : QDialog(&main), main_(main), warning_(warning)
{
    setupUi(this);
    lineEdit->setValidator(new QIntValidator(0, maxval, lineEdit));
}

void MbList::set_register_count(int count)
{
    tableWidget->setColumnCount(3);
    // Lowering the count discards the rows beyond it with their texts; raising it again brings
    // back empty rows.
    tableWidget->setRowCount(count);
    tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void MbList::add_button()
{
    const int count = register_count_add(lineEdit->text());
    // The resulting count goes back into the field, so that field and table agree after the click.
    lineEdit->setText(QString::number(count));
    set_register_count(count);
}

void MbList::sub_button()
{
    const int count = register_count_sub(lineEdit->text());
    lineEdit->setText(QString::number(count));
    set_register_count(count);
}

void MbList::ok_button() { set_register_count(register_count_ok(lineEdit->text())); }

bool is_add_model_name(const QString &name)
{
    for (int language = 0; language < 2; ++language)
        if (name == ui_text(QStringLiteral("添加型号"), language))
            return true;
    return false;
}

void MbList::save_table_val()
{
    const auto count = whole_number(lineEdit->text());
    if (!count)
        return;
    const QString name = lineEdit_2->text();
    if (name.isEmpty()) {
        warning_.file_name_dialog_show();
        return;
    }
    if (!is_portable_model_name(name)) {
        warning_.message_dialog_show(own_text(u8"型号名称无效", main_.language_mode));
        return;
    }
    // A model of that name would stand in the list as a second add-model entry and
    // reopen this editor instead of loading; in the other language it would do so
    // after the next language switch.
    if (is_add_model_name(name)) {
        warning_.message_dialog_show(own_text(u8"型号名称为添加型号", main_.language_mode));
        return;
    }

    QVector<ModelEditorRow> table(tableWidget->rowCount());
    // A cell that was never filled has no item, and its entry keeps the default value.
    for (int row = 0; row < table.size(); ++row)
        for (int column = 0; column < 3; ++column)
            if (const QTableWidgetItem *cell = tableWidget->item(row, column))
                table[row][size_t(column)] = cell->text();
    FileFailure failure;
    // The count comes from the field, held to 0..maxval, and not from the table; the two can
    // differ when the field was edited after the rows were last set.
    const ModelSaveResult result =
        save_model_file(name, int(qBound<qint64>(0, *count, maxval)), table, default_model_folder(), &failure);
    if (result != ModelSaveResult::Saved) {
        // The editor stays open with what was typed; the old file is as it was.
        const int language = main_.language_mode;
        warning_.message_dialog_show(
            own_text(u8"无法写入型号文件", language).arg(failure.path, file_failure_reason(failure, language)));
        return;
    }
    // The dialog closes before the signal, because the connected FileProcess slot loads the new
    // model at once.
    accept();
    emit model_saved(name);
}

void MbList::close_mb_list() { close(); }

void MbList::open_mb_list()
{
    center_over(this, &main_);
    // Blocks until the dialog closes, so model_saved is emitted while FileProcess::select_file()
    // still waits here.
    exec();
}

void MbList::show_message(const QString &text) { warning_.message_dialog_show(text); }
