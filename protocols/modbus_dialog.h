#pragma once
#include "ui_modbus_send.h"

#include <QDialog>

class MainUi;

// The register write dialog of tab 1.
class ModbusDialog : public QDialog, public Ui_Dialogmodbus {
    Q_OBJECT
public:
    explicit ModbusDialog(MainUi &main);

private:
    MainUi &main_;
};
