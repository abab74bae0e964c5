/*
 * Builds the long-lived objects, joins them by callbacks and signals, and moves the window's state
 * from and to config.ini. start() restores the settings, then connects the controls, then starts
 * the port timer. Values the link worker reads go out through ui_app.snapshot, while a lost port
 * comes back as a queued call on the window's thread. Closing the window runs save_setting_inf,
 * which can hold it open once.
 */
#include "app/app_context.h"

#include "app/access_code.h"
#include "app/tab_pages.h"
#include "link/link_flags.h"
#include "link/tab_table.h"
#include "protocols/number_text.h"
#include "settings/gui/settings_file.h"
#include "terminal/trace.h"
#include "ui/build_variant.h"
#include "ui/gui/page_visibility.h"
#include "ui/language_page.h"
#include "ui/own_texts.h"

#include <QApplication>

AppContext::AppContext(QApplication &app, int program_mode)
    : main_app(app),
      ui_app(),
      w_dialog(&ui_app),
      link_app(ui_app.snapshot, ui_app),
      tab0set(ui_app, rx_data_app),
      modbus_app(ui_app, rx_data_app),
      mb_list(ui_app, w_dialog),
      app_singal(ui_app, modbus_app),
      file_app(ui_app, rx_data_app, mb_list),
      port_controls(ui_app, uart_app, w_dialog)
{
    com_open_flag = 0;
    ui_app.program_mode = program_mode;
    // MainUi::closeEvent calls this; false makes it ignore the close.
    ui_app.on_close = [this] { return save_setting_inf(); };
    link_app.attach(app_singal);
    tab0set.on_refused = [this](const QString &why) { w_dialog.notice_show(why); };
    uart_app.on_port_lost = [this](const QString &name) {
        // The handlers change widgets, so they run in ui_app's thread. The name is captured by
        // value because the queued call runs after this callback has returned.
        QMetaObject::invokeMethod(
            &ui_app,
            [this, name] {
                port_controls.port_lost(name);
                parameter_controls.port_state_changed();
                upgrade_controls.port_state_changed();
            },
            Qt::QueuedConnection);
    };
    rx_data_app.show_first_reading = [this](int value) { ui_app.lcdNumber->display(value); };
}

AppContext::~AppContext()
{
    com_open_flag = 0;
    // A destructor's body runs before its members go, and they go in reverse order: the controls
    // declared after link_app would be destroyed first, so the link is shut down here.
    uart_app.shutdown();
}

void AppContext::ui_init()
{
    load_setting_inf();
    // After the load, so that the first copy holds the restored values.
    keep_snapshot_current();
    // Called by hand, as currentChanged is not connected yet.
    tab_changed_fun();
    port_controls.com_refresh();
    app_singal.save_data_file();
}

void AppContext::load_setting_inf()
{
    const StoredSettings stored{QString::fromLatin1(kConfigFile)};
    access_code_hash_ = access_code_hash_from_text(stored.text(kAccessCodeKey));
    LoadSteps steps;
    // A tab outside the seven leaves the current one.
    steps.open_tab = [this](std::optional<int> tab) { apply_build_variant(tab.value_or(-1)); };
    // The form's Chinese captions are still on screen, so sta is 0; set_language needs the old
    // language to tell idle buttons from busy ones.
    steps.apply_language = [this] { set_language(ui_app.language_mode, 0); };
    ::load_setting_inf(stored, ui_app, tab0set, file_app, steps);
}

bool AppContext::save_setting_inf()
{
    FileFailure failure;
    // After a failure has been told, the short circuit skips writing and lets the window close.
    if (save_failure_told_ || ::save_setting_inf(ui_app, tab0set, QString::fromLatin1(kConfigFile), &failure))
        return true;
    save_failure_told_ = true;
    trace(QStringLiteral("settings not kept: %1").arg(file_failure_text(failure)));
    w_dialog.notice_show(
        own_text(u8"配置文件无法写入", ui_app.language_mode).arg(file_failure_reason(failure, ui_app.language_mode)));
    // The finished notice closes the window again, and that second pass returns true at once. The
    // timer below ends a notice left open for 5000 ms.
    QObject::connect(&w_dialog, &QDialog::finished, &ui_app, &QWidget::close);
    QTimer::singleShot(kCloseNoticeMs, &w_dialog, &QWidget::close);
    return false;
}

void AppContext::apply_build_variant(int saved_tab)
{
    const BuildVariant variant = build_variant(ui_app.program_mode);
    set_page_shown(ui_app.tabWidget, variant.hidden_tab, false);
    // With 7 tabs, 0 to 6 are taken; -1 or 7 keeps the current page.
    if (saved_tab >= 0 && saved_tab < ui_app.tabWidget->count())
        ui_app.tabWidget->setCurrentIndex(variant_tab(ui_app.program_mode, saved_tab));
    ui_app.setWindowTitle(window_title(ui_app.program_mode, ui_app.language_mode));
}

void AppContext::tab_changed_fun()
{
    const int tab = ui_app.tabWidget->currentIndex();
    // Stored before the rule below runs; this is the snapshot's atomic, which the link worker
    // reads.
    ui_app.select_tab = tab;
    switch (tab_row(tab).on_select) {
    case OnSelect::SendOn: rx_data_app.CMD_Send_Falg = 1; break;
    case OnSelect::SendOff: rx_data_app.CMD_Send_Falg = 0; break;
    // The page's own function sets the outcome; a page without one leaves CMD_Send_Falg as it was.
    case OnSelect::FeatureDecides:
        if (const auto decide = tab_page(tab).selected)
            decide(*this);
        break;
    }
}

// To be called once: a second call would connect each handler twice.
void AppContext::connect_all()
{
    MainUi *ui = &ui_app;
    QObject::connect(&com_refresh_timer, &QTimer::timeout, ui, [this] { port_controls.com_refresh(); });
    // activated comes from the user's choice, not from code changing the list, so a port refresh
    // does not count as a choice.
    QObject::connect(ui->comboBox, QOverload<int>::of(&QComboBox::activated), ui,
                     [this] { port_controls.combobox_text_change(); });
    QObject::connect(ui->comboBox_2, QOverload<int>::of(&QComboBox::activated), ui,
                     [this] { port_controls.combobox_text_change(); });
    QObject::connect(ui->pushButton, &QPushButton::clicked, ui, [this] { port_controls.open_com(); });
    QObject::connect(w_dialog.pushButton, &QPushButton::clicked, &w_dialog, &ComDialog::com_dialog_close);
    QObject::connect(ui->tabWidget, &QTabWidget::currentChanged, ui, [this] { tab_changed_fun(); });
    // toggled also fires when a button is released; the handlers return unless their button is
    // checked, so one switch re-texts the window once.
    QObject::connect(ui->radioButton_5, &QRadioButton::toggled, ui, [this] { lan_select_Chinese(); });
    QObject::connect(ui->radioButton_6, &QRadioButton::toggled, ui, [this] { lan_select_Enlish(); });
    // Each tab's own controls, after the top bar's: a tab's handler of the port button sees
    // the port state the top bar has just settled.
    for (int tab = 0; tab < kTabCount; ++tab)
        if (const auto wire = tab_page(tab).wire)
            wire(*this);
}

void AppContext::start()
{
    ui_init();
    connect_all();
    // ui_init has already filled the port list, so the first refresh can wait 2 s.
    com_refresh_timer.start(2000);
}

void AppContext::keep_snapshot_current()
{
    MainUi *ui = &ui_app;
    WorkerSnapshot &snap = ui->snapshot;
    // Copies all the values whichever control changed. It is stored in the connections and
    // outlives this function, so it may capture nothing local to it.
    auto sync = [ui, &snap] {
        snap.single_wire = ui->checkBox->isChecked();
        snap.update([ui](SnapshotValues &v) {
            v.modbus_slave_addr = byte_number(ui->lineEdit->text());
            v.modbus_timeout_ms = whole_number(ui->lineEdit_2->text());
            v.tab3_period_ms = whole_number(ui->lineEdit_4->text());
            // No connection below reports a language change; set_language updates this value
            // itself.
            v.language_mode = ui->language_mode;
            // Text that is no whole number gives 0.
            v.baud = ui->comboBox_2->currentText().toInt();
        });
    };
    // The signals report later changes, so the present values are copied once by hand.
    sync();
    QObject::connect(ui->checkBox, &QCheckBox::toggled, ui, sync);
    QObject::connect(ui->comboBox_2, &QComboBox::currentTextChanged, ui, sync);
    for (QLineEdit *field : {ui->lineEdit, ui->lineEdit_2, ui->lineEdit_4})
        QObject::connect(field, &QLineEdit::textChanged, ui, sync);
}
