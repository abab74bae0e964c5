#pragma once
#include <functional>

class ComDialog;
class ComRevData;
class MainUi;
class SingalBoxSignals;
class UartCom;

// Handlers of the top bar: the port list refresh, the open/close button and a new
// choice of port or baud rate.
class PortControls {
public:
    PortControls(MainUi &main, UartCom &uart, ComRevData &rev, ComDialog &dialog);

    void com_refresh();
    void open_com();
    void combobox_text_change();

    // The close button on tab 4 ends a running download or version query.
    std::function<void()> on_close_during_upgrade;

private:
    void set_button(const char *key);

    MainUi &main_;
    UartCom &uart_;
    ComRevData &rev_;
    ComDialog &dialog_;
};
