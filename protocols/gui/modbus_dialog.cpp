#include "protocols/gui/modbus_dialog.h"

#include "app/gui/main_ui.h"
#include "link/com_rev_data.h"
#include "ui/gui/centering.h"

#include <QMutexLocker>
#include <QVector>

namespace {

struct SelectedCell {
    int row;
    int column;
    QString text;
};

}  // namespace

ModbusDialog::ModbusDialog(MainUi &main, ComRevData &rev) : QDialog(&main), main_(main), rev_(rev) { setupUi(this); }

void ModbusDialog::modbus_dialog_show()
{
    // Copies: the link worker may replace table cells while the dialog is open.
    QVector<SelectedCell> cells;
    for (const QTableWidgetItem *item : main_.tableWidget->selectedItems())
        cells.append({item->row(), item->column(), item->text()});

    for (const SelectedCell &cell : cells) {
        bool opens = false;
        {
            QMutexLocker lock(&rev_.link_state_lock);
            opens = rev_.modbus.modbus_dialog_show(cell.row, cell.column);
        }
        if (!opens)
            continue;
        rev_.CMD_Send_Falg = 0;
        label_3->clear();
        lineEdit->setText(cell.text);
        center_over(this, &main_);
        exec();
    }
}

void ModbusDialog::modbus_06_code()
{
    {
        QMutexLocker lock(&rev_.link_state_lock);
        rev_.modbus.modbus_06_code(lineEdit->text());
    }
    rev_.CMD_Send_Falg = 1;
    label_3->clear();
}

void ModbusDialog::done(int result)
{
    {
        QMutexLocker lock(&rev_.link_state_lock);
        rev_.modbus.close_dialog();
    }
    rev_.CMD_Send_Falg = 1;
    QDialog::done(result);
}
