#pragma once
#include "ui_modbus_send.h"

#include <QDialog>

class ComRevData;
class MainUi;

// The register write dialog of tab 1. While it waits for input reading holds; "发送"
// starts the write, and every way of closing it (close box, Escape, the echo of the
// write) resumes reading.
class ModbusDialog : public QDialog, public Ui_Dialogmodbus {
    Q_OBJECT
public:
    ModbusDialog(MainUi &main, ComRevData &rev);

    // Double-click on the register table: opens for a selected value cell of a
    // writable register.
    void modbus_dialog_show();
    // "发送".
    void modbus_06_code();

protected:
    // Every way of closing ends here.
    void done(int result) override;

private:
    MainUi &main_;
    ComRevData &rev_;
};
