// Display slots of the parameter tab: switch outputs and transducer frequency.
#include "link/gui/singal_box.h"

#include "app/gui/main_ui.h"
#include "protocols/frequency.h"
#include "protocols/gui/parameter_controls.h"
#include "protocols/switch_output.h"

namespace {

// Shared by both switch slots, which pass the same label but different buttons, so the label shows
// whichever setting reported last. A state outside SwitchStarted to SwitchAcknowledged leaves both
// texts as they were.
void show_switch_state(QLabel *status, QPushButton *button, SwitchSetting setting, int state, int language)
{
    if (state < SwitchStarted || state > SwitchAcknowledged)
        return;
    status->setText(switch_status_text(setting, state, language));
    button->setText(switch_button_caption(state, language));
}

}  // namespace

void SingalBox::kg_threshold_display(int state)
{
    show_switch_state(main_.label_12, main_.pushButton_3, SwitchSetting::Threshold, state, main_.language_mode);
}

void SingalBox::kg_polarity_display(int state)
{
    show_switch_state(main_.label_12, main_.pushButton_4, SwitchSetting::Polarity, state, main_.language_mode);
}

void SingalBox::fre_display(int succ, int fail, int step, int state, int frequency, int run_mode)
{
    // An unset callback counts as 0, since calling an empty std::function would throw.
    const int running = frequency_running ? frequency_running() : 0;
    const FreValues values{succ, fail, step, state, frequency, run_mode, running};
    // The leading :: selects the free function; a plain fre_display would find this slot itself.
    show_fre_display(main_, ::fre_display(values, main_.language_mode));
}
