// Connections of tab 2: switch outputs and transducer frequency.
#include "app/app_context.h"
#include "app/tab_pages.h"

namespace {

void wire(AppContext &app)
{
    MainUi *ui = &app.ui_app;
    ParameterControls *controls = &app.parameter_controls;
    QObject::connect(ui->pushButton_3, &QPushButton::clicked, ui, [controls] { controls->kg_threshold_start(); });
    QObject::connect(ui->pushButton_4, &QPushButton::clicked, ui, [controls] { controls->kg_polarity_start(); });
    QObject::connect(ui->pushButton_32, &QPushButton::clicked, ui, [controls] { controls->cmd_frequency(); });
    QObject::connect(ui->pushButton_33, &QPushButton::clicked, ui, [controls] { controls->check_cmd_frequency(); });
    // Unlike activated on a combo box, valueChanged also fires when code sets a different value,
    // so custom_fre_set() runs for those changes too.
    QObject::connect(ui->spinBox, QOverload<int>::of(&QSpinBox::valueChanged), ui,
                     [controls](int divisor) { controls->custom_fre_set(divisor); });

    // The values the tab-2 builder reads.
    auto sync = [controls] { controls->sync_snapshot(); };
    QObject::connect(ui->lineEdit_3, &QLineEdit::textChanged, ui, sync);
    QObject::connect(ui->comboBox_4, QOverload<int>::of(&QComboBox::currentIndexChanged), ui, sync);
    // Takes over the starting values, since neither signal above fires until something changes.
    sync();

    // Connected after the top bar's own handlers, so the port state is already settled.
    auto port_changed = [controls] { controls->port_state_changed(); };
    // Qt runs the slots of a signal in the order they were connected, which is what the order of
    // wiring relies on.
    QObject::connect(ui->pushButton, &QPushButton::clicked, ui, port_changed);
    QObject::connect(ui->comboBox, QOverload<int>::of(&QComboBox::activated), ui, port_changed);
    QObject::connect(ui->comboBox_2, QOverload<int>::of(&QComboBox::activated), ui, port_changed);
    // This repeats on every timeout, so port_state_changed() has to cope with being called when
    // the port state is the same as before.
    QObject::connect(&app.com_refresh_timer, &QTimer::timeout, ui, port_changed);

    // The language is read at each call, so a result that arrives after a language switch is shown
    // in the new language.
    app.rx_data_app.show_frequency_end = [&app](const FreValues &values) {
        show_fre_display(app.ui_app, fre_display(values, app.ui_app.language_mode));
    };
    // The inner lambda returns the flag by value, so nothing refers to the LinkState once
    // with_state() has returned.
    app.app_singal.frequency_running = [&app] {
        return app.rx_data_app.with_state([](const LinkState &s) { return s.frequency.frequency_flag; });
    };
}

// A frequency operation left running elsewhere would keep its buttons disabled.
void selected(AppContext &app)
{
    // Cleared before tab_selected(), so that call already finds the flag at 0.
    app.rx_data_app.CMD_Send_Falg = 0;
    app.parameter_controls.tab_selected();
}

}  // namespace

extern const TabPage kParametersPage = {TabId::Parameters, &wire, &selected};
