#include "link/gui/com_dialog.h"

#include "ui/gui/centering.h"

ComDialog::ComDialog(QWidget *main_window) : QDialog(main_window), main_window_(main_window) { setupUi(this); }

void ComDialog::com_dialog_show() { message_dialog_show(QStringLiteral("无法打开串口")); }

void ComDialog::file_name_dialog_show() { message_dialog_show(QStringLiteral("请填写保存名称")); }

void ComDialog::message_dialog_show(const QString &text)
{
    label->setText(text);
    move_center();
    exec();
}

void ComDialog::notice_show(const QString &text)
{
    label->setText(text);
    move_center();
    open();
}

void ComDialog::com_dialog_close() { close(); }

void ComDialog::move_center() { center_over(this, main_window_); }
