#pragma once
#include <functional>

class ComDialog;
class MainUi;
class SingalBoxSignals;
class UartCom;

// Handlers of the top bar: the port list refresh, the open/close button and a new
// choice of port or baud rate.
class PortControls {
public:
    PortControls(MainUi &main, UartCom &uart, ComDialog &dialog);

    void com_refresh();
    void open_com();
    void combobox_text_change();


private:
    void set_button(const char *key);

    MainUi &main_;
    UartCom &uart_;
    ComDialog &dialog_;
};
