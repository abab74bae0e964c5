#pragma once
#include <QString>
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
    // The link thread closed the open port `name` after a hang-up or error on it.
    void port_lost(const QString &name);

private:
    void set_button(const char *key);
    // What closing the port does to the window, by the button or by a lost port.
    void show_closed();

    MainUi &main_;
    UartCom &uart_;
    ComDialog &dialog_;
};
