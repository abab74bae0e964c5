#pragma once
#include "app/gui/main_ui.h"
#include "link/com_rev_data.h"
#include "link/gui/com_dialog.h"
#include "link/gui/port_controls.h"
#include "link/gui/singal_box.h"
#include "link/link_assembly.h"
#include "link/tab_table.h"
#include "link/uart_com.h"
#include "protocols/gui/file_process.h"
#include "protocols/gui/mb_list.h"
#include "protocols/gui/modbus_dialog.h"
#include "protocols/gui/parameter_controls.h"
#include "protocols/gui/tab0_set_mode.h"
#include "terminal/gui/serial_assistant.h"
#include "upgrade/gui/upgrade_controls.h"

#include <QTimer>

class QApplication;

// The long-lived objects of one run, created in this order and reachable from every
// handler. The link thread is stopped before any object it uses is destroyed.
class AppContext {
public:
    // `program_mode` is the build variant (0 in this build; 1 withholds the waveform
    // page behind the developer-mode page).
    explicit AppContext(QApplication &app, int program_mode = 0);
    ~AppContext();
    AppContext(const AppContext &) = delete;
    AppContext &operator=(const AppContext &) = delete;

    QApplication &main_app;
    MainUi ui_app;
    ComDialog w_dialog;
    // The link: its parts under their names in the window.
    LinkAssembly link_app;
    ComRevData &rx_data_app = link_app.rev;
    UartCom &uart_app = link_app.uart;
    SysTick &SysTick_app = link_app.tick;
    LinkWorker &link_worker = link_app.worker;
    Tab0setMode tab0set;
    ModbusDialog modbus_app;
    MbList mb_list;
    SingalBox app_singal;
    FileProcess file_app;

    PortControls port_controls;
    SerialAssistant serial_assistant{ui_app, uart_app, rx_data_app};
    ParameterControls parameter_controls{ui_app, uart_app, rx_data_app, app_singal};
    UpgradeControls upgrade_controls{ui_app, uart_app, rx_data_app, app_singal};
    QTimer com_refresh_timer;

    // Start-up before the event loop: restore state, apply the tab rule, fill the port
    // list, name the tab-3 capture file.
    void ui_init();
    // Every connection of controls to handlers; made after ui_init so that restoring a
    // control starts none of its handlers.
    void connect_all();
    // ui_init, connect_all, then the port refresh every 2000 ms.
    void start();

    void tab_changed_fun();

    // Re-texts the window and its dialogs in `lan`; `sta` 0: the texts on screen are
    // the form's Chinese ones, 1: they are in the other language.
    void set_language(int lan, int sta);
    void lan_select_Chinese();  // radioButton_5 toggled
    void lan_select_Enlish();   // radioButton_6 toggled

    // config.ini: read before any connection, written when the window closes.
    void load_setting_inf();
    // False when it could not be written: said before the window goes, which then
    // closes with the notice, or after kCloseNoticeMs at the latest.
    bool save_setting_inf();
    static constexpr int kCloseNoticeMs = 5000;

    // Developer mode: pushButton_31.
    void password_cal();

    // Hides the variant's hidden page, opens `saved_tab` (adjusted; -1: none saved) and
    // sets the window title.
    void apply_build_variant(int saved_tab);

private:
    QByteArray access_code_hash_;     // the stored form of the developer access code
    bool save_failure_told_ = false;  // the next close goes without a second try
    void keep_snapshot_current();
};
