// Connections of tab 1, the model files and their dialogs.
#include "app/app_context.h"
#include "app/tab_pages.h"

#include "protocols/gui/modbus_fields.h"

namespace {

void wire(AppContext &app)
{
    MainUi *ui = &app.ui_app;
    // The activated signal comes from a choice by the user, even of the entry already shown;
    // setting the index from code does not run select_file.
    QObject::connect(ui->comboBox_3, QOverload<int>::of(&QComboBox::activated), &app.file_app,
                     &FileProcess::select_file);
    QObject::connect(ui->tableWidget, &QTableWidget::doubleClicked, &app.modbus_app, &ModbusDialog::modbus_dialog_show);
    QObject::connect(app.modbus_app.pushButton, &QPushButton::clicked, &app.modbus_app, &ModbusDialog::modbus_06_code);
    QObject::connect(app.mb_list.pushButton, &QPushButton::clicked, &app.mb_list, &MbList::sub_button);
    QObject::connect(app.mb_list.pushButton_2, &QPushButton::clicked, &app.mb_list, &MbList::add_button);
    QObject::connect(app.mb_list.pushButton_5, &QPushButton::clicked, &app.mb_list, &MbList::ok_button);
    QObject::connect(app.mb_list.pushButton_3, &QPushButton::clicked, &app.mb_list, &MbList::save_table_val);
    QObject::connect(app.mb_list.pushButton_4, &QPushButton::clicked, &app.mb_list, &MbList::close_mb_list);
    QObject::connect(ui->checkBox_30, &QCheckBox::stateChanged, &app.app_singal, &SingalBox::save_modbus_file);
    QObject::connect(ui->pushButton_35, &QPushButton::clicked, &app.app_singal, &SingalBox::clean_modbus_edit);

    // A slave address or time-out out of range sends nothing; say so when it is typed and
    // when the tab is shown with it.
    auto check_fields = [&app] {
        // The slot also runs for changes to other tabs and when a field loses focus. With the
        // current index at 3, for instance, it returns here, so no notice about these fields
        // appears over the serial assistant.
        if (app.ui_app.tabWidget->currentIndex() != tab_index(TabId::Modbus))
            return;
        // An empty result means there is nothing to refuse, and it is dereferenced only when set.
        if (const auto refused = modbus_fields_refusal(app.ui_app))
            app.w_dialog.notice_show(*refused);
    };
    QObject::connect(ui->lineEdit, &QLineEdit::editingFinished, ui, check_fields);
    QObject::connect(ui->lineEdit_2, &QLineEdit::editingFinished, ui, check_fields);
    // Qt lets a slot take fewer arguments than the signal, so the new index is dropped here. The
    // check reads currentIndex() instead, which is already the new tab when this signal arrives.
    QObject::connect(ui->tabWidget, &QTabWidget::currentChanged, ui, check_fields);
}

}  // namespace

// A const at namespace scope is private to its source file by default; extern makes it visible to
// the table in tab_pages.cpp.
extern const TabPage kModbusPage = {TabId::Modbus, &wire, nullptr};
