/*
 * Connects the threshold, polarity and frequency controls to the state shared with the link
 * worker. A click reads the widgets, changes the state inside rev_.with_state(), then updates the
 * display or emits a signal from the results copied out. CMD_Send_Falg goes up when an operation
 * starts and down when a setting is stopped. sync_snapshot() separately copies the field values
 * into the window's snapshot.
 */
#include "protocols/gui/parameter_controls.h"

#include "app/gui/main_ui.h"
#include "link/com_rev_data.h"
#include "link/link_flags.h"
#include "link/singal_signals.h"
#include "link/uart_com.h"
#include "protocols/number_text.h"
#include "ui/language_page.h"
#include "ui/own_texts.h"

#include <optional>

void show_fre_display(MainUi &main, const FreDisplay &display)
{
    main.label_47->setText(display.status_line);
    if (display.caption_ok)
        main.pushButton_32->setText(*display.caption_ok);
    if (display.caption_query)
        main.pushButton_33->setText(*display.caption_query);
    // Both buttons switch together, so a query cannot be started during a selection, nor the other
    // way round.
    if (display.buttons != ButtonsEnabled::Unchanged) {
        const bool enabled = display.buttons == ButtonsEnabled::Enabled;
        main.pushButton_32->setEnabled(enabled);
        main.pushButton_33->setEnabled(enabled);
    }
}

ParameterControls::ParameterControls(MainUi &main, UartCom &uart, ComRevData &rev, SingalBoxSignals &bridge)
    : main_(main),
      uart_(uart),
      rev_(rev),
      bridge_(bridge)
{
}

void ParameterControls::switch_start(bool threshold)
{
    const int language = main_.language_mode;
    const QString caption = (threshold ? main_.pushButton_3 : main_.pushButton_4)->text();
    // A threshold that is no number of millimetres starts nothing and says why.
    const bool starting = caption == ui_text(QStringLiteral("设置"), language);
    // Only the caption "设置" in the current language counts as a start, so a stop goes through even
    // with an invalid threshold in the field.
    if (threshold && starting && !number_in(main_.lineEdit_3->text(), 0, 0xFFFF)) {
        main_.label_12->setText(own_text(u8"门限值超出范围", language));
        return;
    }
    std::optional<SwitchChange> change;
    std::optional<FreDisplay> ended;
    // The lambda only stores its results; the signals and label updates follow after the call, so
    // that no slot runs while the state is held.
    rev_.with_state([&](LinkState &s) {
        change = threshold ? s.switch_output.kg_threshold_start(caption, language)
                           : s.switch_output.kg_polarity_start(caption, language);
        if (!change)
            return;
        rev_.CMD_Send_Falg = change->send_flag ? 1 : 0;
        // A stop switches the send flag off for the whole tab, also for a frequency
        // operation that waits behind the setting.
        if (!change->send_flag)
            ended = s.frequency.end_operation(language);
    });
    if (!change)
        return;
    if (threshold)
        emit bridge_.singal_kgthreshold(change->state);
    else
        emit bridge_.singal_polarity(change->state);
    if (ended)
        show_fre_display(main_, *ended);
}

void ParameterControls::kg_threshold_start() { switch_start(true); }
void ParameterControls::kg_polarity_start() { switch_start(false); }

void ParameterControls::start_frequency(bool query)
{
    const int language = main_.language_mode;
    int selection = FreAuto;
    if (main_.radioButton_8->isChecked())
        selection = FreCustom;
    else if (main_.radioButton_9->isChecked())
        selection = FreDefault;
    // A query does not use the divisor, so 0 is refused only for a custom selection.
    if (!query && selection == FreCustom && !divisor_frequency(main_.spinBox->value())) {
        main_.label_47->setText(own_text(u8"分频系数为0", language));
        return;
    }
    if (!uart_.is_open())
        return;
    // The operation is set up before the send flag goes up, so that sending does not start on the
    // state of the previous one.
    const FreDisplay display = rev_.with_state([&](LinkState &s) {
        FrequencySelection &fre = s.frequency;
        return query ? fre.check_cmd_frequency(language) : fre.cmd_frequency(selection, language);
    });
    rev_.CMD_Send_Falg = 1;
    show_fre_display(main_, display);
}

void ParameterControls::cmd_frequency() { start_frequency(false); }
void ParameterControls::check_cmd_frequency() { start_frequency(true); }

void ParameterControls::custom_fre_set(int divisor)
{
    // The leading :: picks the free function; the plain name would find this one-argument member
    // and not compile.
    main_.label_46->setText(::custom_fre_set(divisor, main_.language_mode));
    sync_snapshot();
}

void ParameterControls::end_frequency()
{
    const int language = main_.language_mode;
    const std::optional<FreDisplay> ended =
        rev_.with_state([&](LinkState &s) { return s.frequency.end_operation(language); });
    // With no operation running there is nothing to show, and the last result stays on the label.
    if (ended)
        show_fre_display(main_, *ended);
}

void ParameterControls::tab_selected() { end_frequency(); }

void ParameterControls::port_state_changed()
{
    // Opening the port also arrives here, but must not end an operation; only the closed state
    // does.
    if (com_open_flag.load() == 0)
        end_frequency();
}

void ParameterControls::sync_snapshot()
{
    // The input fields are read before update(), so the lambda only copies values.
    const QString threshold = main_.lineEdit_3->text();
    const int polarity = main_.comboBox_4->currentIndex();
    const int divisor = main_.spinBox->value();
    main_.snapshot.update([&](SnapshotValues &v) {
        v.threshold_text = threshold;
        // A rebuild of the list (language switch) passes through "no entry"; keep the choice.
        if (polarity >= 0)
            v.polarity_index = polarity;
        v.divisor = divisor;
        v.language_mode = main_.language_mode;
    });
}
