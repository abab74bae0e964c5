#pragma once
#include "protocols/frequency.h"

class ComRevData;
class MainUi;
class SingalBoxSignals;
class UartCom;

// Shows a change of the frequency group: status line label_47, the captions of
// pushButton_32 / pushButton_33 where they change, and their enabled state.
void show_fre_display(MainUi &main, const FreDisplay &display);

// Handlers of tab 2: the switch-output set/stop buttons and the frequency buttons and
// divisor. Feature state changes under the link state lock; displays follow after it
// is released.
class ParameterControls {
public:
    ParameterControls(MainUi &main, UartCom &uart, ComRevData &rev, SingalBoxSignals &bridge);

    void kg_threshold_start();         // pushButton_3
    void kg_polarity_start();          // pushButton_4
    void cmd_frequency();              // pushButton_32
    void check_cmd_frequency();        // pushButton_33
    void custom_fre_set(int divisor);  // spinBox value: label_46

    // Tab 2 selected (its send flag goes off): a running frequency operation ends.
    void tab_selected();
    // After the top bar acted: with the link stopped a running frequency operation ends.
    void port_state_changed();

    // The values of tab 2 that the link worker reads.
    void sync_snapshot();

private:
    void switch_start(bool threshold);
    void start_frequency(bool query);
    void end_frequency();

    MainUi &main_;
    UartCom &uart_;
    ComRevData &rev_;
    SingalBoxSignals &bridge_;
};
