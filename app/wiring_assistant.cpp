// Connections of tab 3: the serial assistant.
#include "app/app_context.h"
#include "app/tab_pages.h"

namespace {

// The lambdas hold plain pointers and references into app, so the AppContext must outlive these
// controls. Passing ui as context object makes Qt drop a connection when ui is destroyed.
void wire(AppContext &app)
{
    MainUi *ui = &app.ui_app;
    SerialAssistant *assistant = &app.serial_assistant;
    QObject::connect(ui->pushButton_5, &QPushButton::clicked, ui, [assistant] { assistant->uart_ana_send(); });
    QObject::connect(ui->checkBox_5, &QCheckBox::stateChanged, ui, [assistant] { assistant->dingshi_seng(); });
    QObject::connect(ui->pushButton_26, &QPushButton::clicked, ui, [assistant] { assistant->clean_tx(); });
    QObject::connect(ui->checkBox_26, &QCheckBox::stateChanged, &app.app_singal, &SingalBox::save_data_file);
    QObject::connect(ui->pushButton_6, &QPushButton::clicked, &app.app_singal, &SingalBox::clean_rx);
    QObject::connect(ui->lineEdit_4, &QLineEdit::editingFinished, ui, [assistant] { assistant->period_edited(); });
    assistant->on_refused = [&app](const QString &why) { app.w_dialog.notice_show(why); };

    // The values the periodic send and the expected-reply check read.
    auto sync = [assistant] { assistant->sync_snapshot(); };
    QObject::connect(ui->textEdit_4, &QTextEdit::textChanged, ui, sync);
    QObject::connect(ui->lineEdit_27, &QLineEdit::textChanged, ui, sync);
    QObject::connect(ui->comboBox_5, QOverload<int>::of(&QComboBox::currentIndexChanged), ui, sync);
    // The four boxes share one slot, which rereads the controls rather than taking the new value,
    // so it need not know which box changed.
    for (QCheckBox *box : {ui->checkBox_4, ui->checkBox_25, ui->checkBox_3, ui->checkBox_29})
        QObject::connect(box, &QCheckBox::toggled, ui, sync);
    // The signals above fire on changes only; without this first call the snapshot would not
    // reflect the controls' starting values.
    sync();

    // Unticking a ticked box emits stateChanged, so dingshi_seng() runs as if the user had done
    // it; an unticked box emits nothing.
    app.rx_data_app.untick_periodic_send = [&app] { app.ui_app.checkBox_5->setChecked(false); };
}

}  // namespace

extern const TabPage kAssistantPage = {TabId::Assistant, &wire, nullptr};
