#include "terminal/gui/serial_assistant.h"

#include "app/gui/main_ui.h"
#include "link/com_rev_data.h"
#include "link/tab_table.h"
#include "link/uart_com.h"
#include "terminal/hex_pairs.h"


SerialAssistant::SerialAssistant(MainUi &main, UartCom &uart, ComRevData &rev) : main_(main), uart_(uart), rev_(rev) {}

void SerialAssistant::uart_ana_send()
{
    const AssistantSend options{main_.textEdit_4->toPlainText(), main_.checkBox_4->isChecked(),
                                main_.checkBox_25->isChecked(),
                                verify_type_from_text(main_.comboBox_5->currentText()).value_or(VerifyType::Add8)};
    // The port manager logs the bytes and restarts the command cycle from now.
    if (const auto bytes = ::uart_ana_send(options))
        uart_.send_data(*bytes);
}

void SerialAssistant::dingshi_seng()
{
    if (main_.tabWidget->currentIndex() != tab_index(TabId::Assistant))
        return;
    rev_.CMD_Send_Falg = main_.checkBox_5->isChecked() ? 1 : 0;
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
