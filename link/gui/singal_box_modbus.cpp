// Display slots of the Modbus register tab and its write dialog.
#include "link/gui/singal_box.h"

#include "app/gui/main_ui.h"
#include "protocols/gui/modbus_dialog.h"

void SingalBox::table_display(int row, int column, const QString &text)
{
    QTableWidget *table = main_.tableWidget;
    // A cell outside the table is dropped here, before an item is allocated for it: with 10 rows,
    // row 9 is the last accepted.
    if (row < 0 || row >= table->rowCount() || column < 0 || column >= table->columnCount())
        return;
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    // The table takes ownership of the item and deletes the one it replaces.
    table->setItem(row, column, item);
    table->viewport()->update();
}

void SingalBox::mb_send_dialog_display(const QString &status) { modbus_dialog_.label_3->setText(status); }

void SingalBox::mb_send_close() { modbus_dialog_.close(); }
