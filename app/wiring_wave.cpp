// Connections of tab 5: the echo waveform view.
#include "app/app_context.h"

#include "wave/gui/wave_plot.h"
#include "wave/wave_view.h"

void AppContext::connect_wave()
{
    MainUi *ui = &ui_app;
    QObject::connect(&app_singal, &SingalBoxSignals::wave_refresh, ui->fig, &MyFigure::draw_wave);

    // The view mode travels in the next waveform request.
    auto view = [this](void (*change)(WaveDarw &)) {
        return [this, change](bool checked) {
            if (checked)
                rx_data_app.with_state([change](LinkState &s) { change(s.wave); });
        };
    };
    QObject::connect(ui->radioButton_2, &QRadioButton::toggled, ui, view(&wave_mode_0));
    QObject::connect(ui->radioButton_3, &QRadioButton::toggled, ui, view(&wave_mode_1));
    QObject::connect(ui->radioButton_4, &QRadioButton::toggled, ui, view(&wave_mode_2));
    QObject::connect(ui->toolButton, &QToolButton::clicked, ui, [this] {
        const bool max = ui_app.radioButton_4->isChecked();
        rx_data_app.with_state([max](LinkState &s) { wave_backward(s.wave, max); });
    });
    QObject::connect(ui->toolButton_2, &QToolButton::clicked, ui, [this] {
        const bool max = ui_app.radioButton_4->isChecked();
        const int position = ui_app.horizontalSlider_2->value();
        rx_data_app.with_state([max, position](LinkState &s) { wave_forward(s.wave, max, position); });
    });
    ui->fig->set_language(ui->language_mode);
}
