/*
 * Opens the write dialog for selected register cells and hands the typed value to the shared
 * Modbus state. CMD_Send_Falg is 0 while the dialog waits and 1 again after a send or a close.
 */
#include "protocols/gui/modbus_dialog.h"

#include "app/gui/main_ui.h"
#include "link/com_rev_data.h"
#include "protocols/number_text.h"
#include "ui/gui/centering.h"
#include "ui/own_texts.h"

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
        // The Modbus state decides whether a cell can be written; a refused cell is skipped
        // without touching the send flag.
        const bool opens =
            rev_.with_state([&](LinkState &s) { return s.modbus.modbus_dialog_show(cell.row, cell.column); });
        if (!opens)
            continue;
        rev_.CMD_Send_Falg = 0;
        label_3->clear();
        lineEdit->setText(cell.text);
        center_over(this, &main_);
        // Blocks until the dialog closes, so several selected cells are handled one after another.
        exec();
    }
}

void ModbusDialog::modbus_06_code()
{
    const QString value = lineEdit->text();
    // Signed and unsigned registers both take 16 bits; anything else is a typing error.
    if (!number_in(value, -32768, 65535)) {
        label_3->setText(own_text(u8"写入值无效", main_.language_mode));
        return;
    }
    rev_.with_state([&](LinkState &s) { s.modbus.modbus_06_code(value); });
    rev_.CMD_Send_Falg = 1;
    label_3->clear();
}

void ModbusDialog::done(int result)
{
    // Runs even when nothing was sent; otherwise the flag lowered on opening would stay 0.
    rev_.with_state([](LinkState &s) { s.modbus.close_dialog(); });
    rev_.CMD_Send_Falg = 1;
    QDialog::done(result);
}
