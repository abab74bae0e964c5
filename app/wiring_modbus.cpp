// Connections of tab 1, the model files and their dialogs.
#include "app/app_context.h"

#include "protocols/gui/modbus_fields.h"

void AppContext::connect_modbus()
{
    MainUi *ui = &ui_app;
    QObject::connect(ui->comboBox_3, QOverload<int>::of(&QComboBox::activated), &file_app, &FileProcess::select_file);
    QObject::connect(ui->tableWidget, &QTableWidget::doubleClicked, &modbus_app, &ModbusDialog::modbus_dialog_show);
    QObject::connect(modbus_app.pushButton, &QPushButton::clicked, &modbus_app, &ModbusDialog::modbus_06_code);
    QObject::connect(mb_list.pushButton, &QPushButton::clicked, &mb_list, &MbList::sub_button);
    QObject::connect(mb_list.pushButton_2, &QPushButton::clicked, &mb_list, &MbList::add_button);
    QObject::connect(mb_list.pushButton_5, &QPushButton::clicked, &mb_list, &MbList::ok_button);
    QObject::connect(mb_list.pushButton_3, &QPushButton::clicked, &mb_list, &MbList::save_table_val);
    QObject::connect(mb_list.pushButton_4, &QPushButton::clicked, &mb_list, &MbList::close_mb_list);

    // A slave address or time-out out of range sends nothing; say so when it is typed and
    // when the tab is shown with it.
    auto check_fields = [this] {
        if (ui_app.tabWidget->currentIndex() != tab_index(TabId::Modbus))
            return;
        if (const auto refused = modbus_fields_refusal(ui_app))
            w_dialog.notice_show(*refused);
    };
    QObject::connect(ui->lineEdit, &QLineEdit::editingFinished, ui, check_fields);
    QObject::connect(ui->lineEdit_2, &QLineEdit::editingFinished, ui, check_fields);
    QObject::connect(ui->tabWidget, &QTabWidget::currentChanged, ui, check_fields);
}
