#pragma once
#include <QString>

// The build variant decides which of the waveform page (5) and the developer-mode
// page (6) is shown, and which version text the title carries.
struct BuildVariant {
    int hidden_tab;     // page hidden at start
    int shown_instead;  // page opened when the saved page is the hidden one
    const char *title_suffix;
};

BuildVariant build_variant(int program_mode);

// The saved page index adjusted to the variant (a saved hidden page opens its twin).
int variant_tab(int program_mode, int saved_tab);

// "Kestrum超声波传感器调试助手" / "Orvek Sensor Assistant" followed by the version text.
QString window_title(int program_mode, int language);
