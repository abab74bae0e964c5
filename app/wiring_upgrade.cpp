// Connections of tab 4: the firmware upgrade.
#include "app/app_context.h"
#include "app/tab_pages.h"

namespace {

void wire(AppContext &app)
{
    MainUi *ui = &app.ui_app;
    UpgradeControls *controls = &app.upgrade_controls;
    QObject::connect(ui->pushButton_29, &QPushButton::clicked, ui, [controls] { controls->getfile(); });
    QObject::connect(ui->pushButton_28, &QPushButton::clicked, ui, [controls] { controls->program_update(); });
    QObject::connect(ui->pushButton_30, &QPushButton::clicked, ui, [controls] { controls->ver_check_button(); });
    QObject::connect(ui->checkBox_28, &QCheckBox::clicked, ui, [controls] { controls->set_baud_rate_onoff(); });
    QObject::connect(&app.app_singal, &SingalBoxSignals::progressChanged, ui, &MainUi::progressChanged);
    app.app_singal.show_upgrade_status = [controls](int sta, int sta2) { controls->process_status(sta, sta2); };
    app.app_singal.show_program_time = [controls](double seconds) { controls->program_time(seconds); };

    // After the top bar's own handlers: a port closed on this tab ends a transfer or query.
    auto port_changed = [controls] { controls->port_state_changed(); };
    QObject::connect(ui->pushButton, &QPushButton::clicked, ui, port_changed);
    QObject::connect(&app.com_refresh_timer, &QTimer::timeout, ui, port_changed);
}

// Coming back to a running download resumes it.
void selected(AppContext &app) { app.upgrade_controls.tab_selected(); }

}  // namespace

extern const TabPage kUpgradePage = {TabId::Upgrade, &wire, &selected};
