#pragma once
#include "terminal/hex_pairs.h"

#include <QString>
#include <functional>
#include <optional>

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

    // The period field was edited: a running periodic send checks it again.
    void period_edited();
    // Shows why periodic sending was refused (set by the application).
    std::function<void(const QString &)> on_refused;

private:
    AssistantSend send_options() const;
    // Why the period field cannot drive periodic sending; nothing when it can.
    std::optional<QString> period_refusal() const;

    MainUi &main_;
    UartCom &uart_;
    ComRevData &rev_;
};
