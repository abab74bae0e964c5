// Connections of tab 3: the serial assistant.
#include "app/app_context.h"

void AppContext::connect_assistant()
{
    MainUi *ui = &ui_app;
    SerialAssistant *assistant = &serial_assistant;
    QObject::connect(ui->pushButton_5, &QPushButton::clicked, ui, [assistant] { assistant->uart_ana_send(); });
    QObject::connect(ui->checkBox_5, &QCheckBox::stateChanged, ui, [assistant] { assistant->dingshi_seng(); });
    QObject::connect(ui->pushButton_26, &QPushButton::clicked, ui, [assistant] { assistant->clean_tx(); });
    QObject::connect(ui->lineEdit_4, &QLineEdit::editingFinished, ui, [assistant] { assistant->period_edited(); });
    assistant->on_refused = [this](const QString &why) { w_dialog.notice_show(why); };

    // The values the periodic send and the expected-reply check read.
    auto sync = [assistant] { assistant->sync_snapshot(); };
    QObject::connect(ui->textEdit_4, &QTextEdit::textChanged, ui, sync);
    QObject::connect(ui->lineEdit_27, &QLineEdit::textChanged, ui, sync);
    QObject::connect(ui->comboBox_5, QOverload<int>::of(&QComboBox::currentIndexChanged), ui, sync);
    for (QCheckBox *box : {ui->checkBox_4, ui->checkBox_25, ui->checkBox_3, ui->checkBox_29})
        QObject::connect(box, &QCheckBox::toggled, ui, sync);
    sync();

    rx_data_app.untick_periodic_send = [this] { ui_app.checkBox_5->setChecked(false); };
}
