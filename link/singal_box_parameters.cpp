// Display slots of the parameter tab: switch outputs and transducer frequency.
#include "link/singal_box.h"

#include "app/main_ui.h"

void SingalBox::kg_threshold_display(int) {}
void SingalBox::kg_polarity_display(int) {}
void SingalBox::fre_display(int, int, int, int, int, int) {}
