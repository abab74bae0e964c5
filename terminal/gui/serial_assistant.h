#pragma once

class ComRevData;
class MainUi;
class UartCom;

// Handlers of tab 3, the serial assistant: send once, periodic send, clear the send
// text, and the worker snapshot of the controls that the periodic send and the
// expected-reply check read.
class SerialAssistant {
public:
    SerialAssistant(MainUi &main, UartCom &uart, ComRevData &rev);

    void uart_ana_send();  // pushButton_5
    void dingshi_seng();   // checkBox_5 ticked or unticked
    void clean_tx();       // pushButton_26

    void sync_snapshot();

private:
    MainUi &main_;
    UartCom &uart_;
    ComRevData &rev_;
};
