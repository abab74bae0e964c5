/*
 * Sets up the generated register write form as a dialog over the main window.
 */
#include "protocols/modbus_dialog.h"

#include "app/main_ui.h"

ModbusDialog::ModbusDialog(MainUi &main)
    : QDialog(&main), main_(main)
{
    setupUi(this);
}
