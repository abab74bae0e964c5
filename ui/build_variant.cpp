/*
 * Maps the program mode to a fixed variant record, from which the page to open and the window
 * title are derived.
 */
#include "ui/build_variant.h"

#include "ui/language_page.h"

BuildVariant build_variant(int program_mode)
{
    if (program_mode == 0)
        return {6, 5, " V1.0.3.2 64bit"};
    return {5, 6, " V1.0.3 64bit"};
}

int variant_tab(int program_mode, int saved_tab)
{
    const BuildVariant variant = build_variant(program_mode);
    // In mode 0 a saved 6 becomes 5, while 3 stays 3.
    return saved_tab == variant.hidden_tab ? variant.shown_instead : saved_tab;
}

QString window_title(int program_mode, int language)
{
    return ui_text(QStringLiteral("Kestrum超声波传感器调试助手"), language)
        + QString::fromLatin1(build_variant(program_mode).title_suffix);
}
