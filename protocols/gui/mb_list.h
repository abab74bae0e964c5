#pragma once
#include "protocols/model_file.h"
#include "ui_mb_list.h"

#include <QDialog>
#include <QString>

class ComDialog;
class MainUi;

// The add-model entry's text in either language: no model may be saved under it.
bool is_add_model_name(const QString &name);

// The model editor: a register list typed by the engineer, saved as a model file.
class MbList : public QDialog, public Ui_mb_list_Dialog {
    Q_OBJECT
public:
    MbList(MainUi &main, ComDialog &warning);

    const int maxval = kMaxRegisterCount;  // register count limit

    void add_button();
    void sub_button();
    void ok_button();
    void save_table_val();
    void close_mb_list();
    void open_mb_list();
    // Shows a message in the port warning dialog, as the editor's refusals are shown.
    void show_message(const QString &text);

signals:
    // A model file was written under `name` and the editor closed.
    void model_saved(const QString &name);

private:
    // The table gets three columns and `count` rows, stretched to its width.
    void set_register_count(int count);

    MainUi &main_;
    ComDialog &warning_;
};
