#pragma once
#include "settings/config_file.h"

#include <functional>
#include <optional>

class FileProcess;
class MainUi;
class Tab0setMode;

// The steps of loading that belong to the application: the build variant with the
// stored tab, and the language.
struct LoadSteps {
    std::function<void(std::optional<int> tab_num)> open_tab;
    std::function<void()> apply_language;
};

// Writes the 22 keys from the controls as they are now. False (and the old file
// untouched) when config.ini could not be written, with the reason in `failure`.
bool save_setting_inf(const MainUi &main, const Tab0setMode &protocol, const QString &path = kConfigFile,
                      FileFailure *failure = nullptr);

// Applies the stored keys in their load order, before any handler is connected. A file
// that could not be read whole, and a send text too long to keep, are said in the
// window's notice line.
void load_setting_inf(const StoredSettings &stored, MainUi &main, Tab0setMode &protocol, FileProcess &models,
                      const LoadSteps &steps);
