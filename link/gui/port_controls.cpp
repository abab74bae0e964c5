/*
 * Turns the top bar's actions into opens and closes of the serial port and keeps the window in
 * step with the result. The button's caption doubles as the open/closed state: open_com and
 * port_lost compare it with the translated open caption, so it has to be in the current language.
 * A successful open by the button sets com_open_flag to 1; a failed open or a closing handler sets
 * it back to 0.
 */
#include "link/gui/port_controls.h"

#include "app/gui/main_ui.h"

#include "link/gui/com_dialog.h"
#include "link/link_flags.h"
#include "link/uart_com.h"
#include "terminal/trace.h"
#include "ui/language_page.h"
#include "ui/own_texts.h"
#include <QAbstractItemView>
#include <QFileInfo>

PortControls::PortControls(MainUi &main, UartCom &uart, ComDialog &dialog) : main_(main), uart_(uart), dialog_(dialog)
{
}

void PortControls::set_button(const char *key)
{
    main_.pushButton->setText(ui_text(QString::fromUtf8(key), main_.language_mode));
}

void PortControls::com_refresh()
{
    if (uart_.find_comport() == 0)
        return;
    // Read before clear(), which empties the current text; the name finds the port again at its
    // new position.
    const QString previous = main_.comboBox->currentText();
    main_.comboBox->clear();
    main_.comboBox->addItems(uart_.com_list);
    // The selector is narrow; its list opens wide enough for long device paths.
    QAbstractItemView *list = main_.comboBox->view();
    // The frame takes width on both sides: a 200-pixel hint with a 1-pixel frame gives 202.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth());
    const int index = main_.comboBox->findText(previous);
    // A port missing from the new list is closed here, even if it was in use.
    if (index >= 0) {
        main_.comboBox->setCurrentIndex(index);
    } else {
        uart_.close_comport();
        set_button("打开串口");
        com_open_flag = 0;
        trace(QStringLiteral("串口关闭"));
    }
    trace(QStringLiteral("更新串口列表"));
}

void PortControls::open_com()
{
    if (main_.pushButton->text() == ui_text(QStringLiteral("打开串口"), main_.language_mode)) {
        if (uart_.open_comport(main_.comboBox->currentText(), main_.comboBox_2->currentText())) {
            // Set before start_worker(), because the link thread starts a worker only while the
            // run flag is 1.
            com_open_flag = 1;
            uart_.com_tx_sum = 0;
            uart_.com_rx_sum = 0;
            main_.label_14->setText(QStringLiteral("TX: 0"));
            main_.label_15->setText(QStringLiteral("RX: 0"));
            uart_.start_worker();
            set_button("关闭串口");
        } else {
            com_open_flag = 0;
            set_button("打开串口");
            dialog_.open_failure_show(uart_.last_open_failure(), main_.language_mode);
        }
        return;
    }
    uart_.close_comport();
    show_closed();
}

void PortControls::show_closed()
{
    com_open_flag = 0;
    main_.checkBox_5->setChecked(false);
    set_button("打开串口");
}

void PortControls::port_lost(const QString &name)
{
    if (uart_.is_open() || main_.pushButton->text() == ui_text(QStringLiteral("打开串口"), main_.language_mode))
        return;  // closed by the user meanwhile, or already reopened
    show_closed();
    trace(QStringLiteral("串口关闭"));
    // The device's own name: a long path does not fit the dialog.
    dialog_.notice_show(own_text(u8"串口已断开", main_.language_mode).arg(QFileInfo(name).fileName()));
}

void PortControls::combobox_text_change()
{
    // With no port open, the new choice simply waits: open_com reads both boxes.
    if (!uart_.is_open())
        return;
    uart_.close_comport();
    if (uart_.open_comport(main_.comboBox->currentText(), main_.comboBox_2->currentText())) {
        set_button("关闭串口");
    } else {
        set_button("打开串口");
        com_open_flag = 0;
    }
}
