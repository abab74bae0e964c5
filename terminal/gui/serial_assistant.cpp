/*
 * Connects the assistant tab's controls to sending. A single send reads the controls, has the free
 * function build the bytes and hands them to the port. Periodic sending is switched here only
 * through a flag in ComRevData: ticking the box first checks the period field against a floor
 * worked out from the current bytes and baud rate. Control values that the worker needs are copied
 * into the snapshot.
 */
#include "terminal/gui/serial_assistant.h"

#include "app/gui/main_ui.h"
#include "link/com_rev_data.h"
#include "link/tab_table.h"
#include "link/uart_com.h"
#include "protocols/cycle_limits.h"
#include "protocols/number_text.h"
#include "terminal/hex_pairs.h"
#include "ui/own_texts.h"

SerialAssistant::SerialAssistant(MainUi &main, UartCom &uart, ComRevData &rev) : main_(main), uart_(uart), rev_(rev) {}

AssistantSend SerialAssistant::send_options() const
{
    // A selector text that names no known checksum counts as ADD8.
    return {main_.textEdit_4->toPlainText(), main_.checkBox_4->isChecked(), main_.checkBox_25->isChecked(),
            verify_type_from_text(main_.comboBox_5->currentText()).value_or(VerifyType::Add8)};
}

void SerialAssistant::uart_ana_send()
{
    const AssistantSend options = send_options();
    // The port manager logs the bytes and restarts the command cycle from now.
    if (const auto bytes = ::uart_ana_send(options))
        uart_.send_data(*bytes);
}

void SerialAssistant::dingshi_seng()
{
    // On any other tab the flag keeps its value, whatever the box shows.
    if (main_.tabWidget->currentIndex() != tab_index(TabId::Assistant))
        return;
    if (main_.checkBox_5->isChecked()) {
        if (const auto refused = period_refusal()) {
            main_.checkBox_5->setChecked(false);  // runs this handler again, which clears the flag
            if (on_refused)
                on_refused(*refused);
            return;
        }
    }
    rev_.CMD_Send_Falg = main_.checkBox_5->isChecked() ? 1 : 0;
}

std::optional<QString> SerialAssistant::period_refusal() const
{
    // Builds the bytes as a real send would, so a checksum counts towards the length and the text
    // is traced here too; empty text counts as 0 bytes.
    const int sent = ::uart_ana_send(send_options()).value_or(QByteArray()).size();
    const int floor = cycle_floor_ms(assistant_exchange_bytes(sent), main_.snapshot.values().baud);
    if (number_in(main_.lineEdit_4->text(), floor, kLongestPeriodMs))
        return std::nullopt;
    return own_text(u8"周期超出范围", main_.language_mode).arg(floor).arg(kLongestPeriodMs);
}

void SerialAssistant::period_edited()
{
    // With the box ticked, a period now out of range unticks it and clears the flag.
    if (main_.checkBox_5->isChecked())
        dingshi_seng();
}

void SerialAssistant::clean_tx() { main_.textEdit_4->clear(); }

void SerialAssistant::sync_snapshot()
{
    MainUi &m = main_;
    const QString text = m.textEdit_4->toPlainText();
    const QString kind = m.comboBox_5->currentText();
    const QString expected = m.lineEdit_27->text();
    m.snapshot.update([&](SnapshotValues &v) {
        v.tx_text = text;
        v.hex_send = m.checkBox_4->isChecked();
        v.add_verify = m.checkBox_25->isChecked();
        v.verify_kind = kind;
        v.hex_show = m.checkBox_3->isChecked();
        v.stop_on_receive = m.checkBox_29->isChecked();
        v.expected_reply = expected;
    });
}
