// Connections of tab 5: the echo waveform view.
#include "app/app_context.h"
#include "app/tab_pages.h"

#include "link/link_flags.h"
#include "link/tab_table.h"
#include "wave/gui/wave_plot.h"
#include "wave/gui/wave_watch.h"
#include "wave/wave_view.h"

namespace {

void wire(AppContext &app)
{
    MainUi *ui = &app.ui_app;
    // Connected before the watch's own wave_refresh slot below, so the figure is told to draw
    // before the watch hears that a waveform was shown.
    QObject::connect(&app.app_singal, &SingalBoxSignals::wave_refresh, ui->fig, &MyFigure::draw_wave);

    // The view mode travels in the next waveform request.
    auto view = [&app](void (*change)(WaveDarw &)) {
        return [&app, change](bool checked) {
            // One choice toggles two buttons: going from radioButton_2 to radioButton_3 sends
            // false from the first and true from the second. Acting on true alone runs just
            // wave_mode_1.
            if (checked)
                app.rx_data_app.with_state([change](LinkState &s) { change(s.wave); });
        };
    };
    QObject::connect(ui->radioButton_2, &QRadioButton::toggled, ui, view(&wave_mode_0));
    QObject::connect(ui->radioButton_3, &QRadioButton::toggled, ui, view(&wave_mode_1));
    QObject::connect(ui->radioButton_4, &QRadioButton::toggled, ui, view(&wave_mode_2));
    QObject::connect(ui->toolButton, &QToolButton::clicked, ui, [&app] {
        // The widget is read here, on the window's thread, and its value is copied into the
        // lambda, so the code working on the link state touches no control.
        const bool max = app.ui_app.radioButton_4->isChecked();
        app.rx_data_app.with_state([max](LinkState &s) { wave_backward(s.wave, max); });
    });
    QObject::connect(ui->toolButton_2, &QToolButton::clicked, ui, [&app] {
        const bool max = app.ui_app.radioButton_4->isChecked();
        const int position = app.ui_app.horizontalSlider_2->value();
        app.rx_data_app.with_state([max, position](LinkState &s) { wave_forward(s.wave, max, position); });
    });
    ui->fig->set_language(ui->language_mode);

    WaveWatch::Hooks hooks;
    hooks.port_open = [] { return com_open_flag.load() != 0; };
    // Both conditions must hold: an open port with another tab in front does not count as
    // capturing.
    hooks.capturing = [ui] {
        return com_open_flag.load() != 0 && ui->tabWidget->currentIndex() == tab_index(TabId::Wave);
    };
    // Sends nothing itself; it only changes cmd_type in the link state.
    hooks.ask_information = [&app] { app.rx_data_app.with_state([](LinkState &s) { s.wave.cmd_type = 0; }); };
    hooks.language = [ui] { return ui->language_mode; };
    auto *watch = new WaveWatch(*ui->fig, hooks, ui);
    // Information and waveform data both count as a valid reply. The watch is the context object
    // of these connections, so they end when it is destroyed.
    QObject::connect(&app.app_singal, &SingalBoxSignals::singal_wave_info, watch, [watch] { watch->valid_reply(); });
    QObject::connect(&app.app_singal, &SingalBoxSignals::singal_wave_data, watch, [watch] { watch->valid_reply(); });
    QObject::connect(&app.app_singal, &SingalBoxSignals::wave_refresh, watch, [watch] { watch->waveform_shown(); });
    // After the top bar's own handler: a closing seen at once, before any reopening.
    QObject::connect(ui->pushButton, &QPushButton::clicked, watch, [watch] { watch->update(); });
    // Changing tabs can flip the capturing hook without any port event, so the watch is updated
    // here as well.
    QObject::connect(ui->tabWidget, &QTabWidget::currentChanged, watch, [watch] { watch->update(); });
}

}  // namespace

extern const TabPage kWavePage = {TabId::Wave, &wire, nullptr};
