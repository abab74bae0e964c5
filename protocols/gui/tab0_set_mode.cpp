/*
 * Keeps a picked entry apart from a confirmed one. line_edit_ctr() turns the picked text into
 * select_mode and at once sets the fields, the send flag and the view. set_para() then puts mode,
 * period and address into effect and hands the last two to the snapshot. OK passes refusal()
 * first; a close without OK returns to the entry in use_mode inside done().
 */
#include "protocols/gui/tab0_set_mode.h"

#include "app/gui/main_ui.h"
#include "link/com_rev_data.h"
#include "protocols/cycle_limits.h"
#include "protocols/measurement.h"
#include "protocols/number_text.h"
#include "ui/gui/centering.h"
#include "ui/own_texts.h"

Tab0setMode::Tab0setMode(MainUi &main, ComRevData &rev) : QDialog(&main), main_(main), rev_(rev)
{
    setupUi(this);
    // The form's own text gives the starting period: 500 becomes 0.5 s, and text that is no
    // integer gives 0.
    sendcmd_cycle = lineEdit->text().toInt() / 1000.0;
    use_mode = comboBox->currentText();
}

void Tab0setMode::tab0_dialog_show()
{
    center_over(this, &main_);
    exec();
}

void Tab0setMode::line_edit_ctr()
{
    // A text that matches no mode leaves select_mode alone, so the fields and the view follow the
    // earlier mode.
    if (const auto mode = measurement_mode_for_text(comboBox->currentText(), main_.language_mode))
        select_mode = *mode;
    const MeasurementMode &m = measurement_mode(select_mode);
    lineEdit->setEnabled(m.period_enabled);
    label_2->setEnabled(m.period_enabled);
    lineEdit_2->setEnabled(m.address_enabled);
    label_3->setEnabled(m.address_enabled);
    rev_.CMD_Send_Falg = m.sends ? 1 : 0;
    if (m.readings == 4)
        main_.distance_widget_show();
    else
        main_.distance_widget_hide();
}

void Tab0setMode::set_para()
{
    main_.tab0_mode = select_mode;
    // A field that holds no usable number keeps the value in effect (OK refuses it first).
    const int floor = cycle_floor_ms(kMeasurementExchangeBytes, main_.snapshot.values().baud);
    if (const auto period = number_in(lineEdit->text(), floor, kLongestPeriodMs))
        sendcmd_cycle = double(*period) / 1000.0;
    if (const auto addr = byte_number(lineEdit_2->text()))
        slave_addr = *addr;
    main_.snapshot.update([this](SnapshotValues &v) {
        v.sendcmd_cycle = sendcmd_cycle;
        v.slave_addr = slave_addr;
    });
}

std::optional<QString> Tab0setMode::refusal() const
{
    const int language = main_.language_mode;
    const MeasurementMode &m = measurement_mode(select_mode);
    const int floor = cycle_floor_ms(kMeasurementExchangeBytes, main_.snapshot.values().baud);
    // Only fields the picked mode uses are checked, so leftover text in a disabled one cannot
    // block OK.
    if (m.period_enabled && !number_in(lineEdit->text(), floor, kLongestPeriodMs))
        return own_text(u8"周期超出范围", language).arg(floor).arg(kLongestPeriodMs);
    if (m.address_enabled && !byte_number(lineEdit_2->text()))
        return own_text(u8"地址须为0到255的整数", language);
    return std::nullopt;
}

void Tab0setMode::ok_button()
{
    // A period or address out of range is not taken: the dialog stays open and says why.
    if (const auto refused = refusal()) {
        if (on_refused)
            on_refused(*refused);
        return;
    }
    use_mode = comboBox->currentText();
    set_para();
    // Must precede accept(), which ends in done(): with 0 there, the close would count as a
    // cancel.
    key_val = 1;
    accept();
}

void Tab0setMode::cancel_button()
{
    key_val = 0;
    reject();
}

void Tab0setMode::done(int result)
{
    if (key_val == 0) {
        const int index = comboBox->findText(use_mode);
        if (index >= 0)
            comboBox->setCurrentIndex(index);
        // Has to run before set_para(), which copies the select_mode worked out here.
        line_edit_ctr();
        set_para();
        // The fields show the values in effect again, not what was typed and dropped.
        lineEdit->setText(QString::number(qRound64(sendcmd_cycle * 1000.0)));
        lineEdit_2->setText(QString::number(slave_addr));
    }
    // Cleared for the next showing, or its Cancel would pass for an OK.
    key_val = 0;
    QDialog::done(result);
}

void Tab0setMode::restore_entry(const QString &stored_text)
{
    const int index = comboBox->findText(stored_text);
    comboBox->setCurrentIndex(index >= 0 ? index : 0);
    use_mode = comboBox->currentText();
    line_edit_ctr();
    set_para();
}
