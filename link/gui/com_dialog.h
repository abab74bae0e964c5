#pragma once
#include "link/port_open_failure.h"
#include "ui_comwarnning.h"

#include <QDialog>

// The port warning dialog: one message and an OK button, centred over the main window.
class ComDialog : public QDialog, public Ui_Dialog {
    Q_OBJECT
public:
    explicit ComDialog(QWidget *main_window);

    void com_dialog_show();  // "无法打开串口"
    // A failed open: its cause where the system told it (in use, no permission), else
    // "无法打开串口".
    void open_failure_show(PortOpenFailure failure, int language);
    void file_name_dialog_show();  // "请填写保存名称"
    // Shows any message the same way (used for refusals of unsafe input).
    void message_dialog_show(const QString &text);
    // The same without waiting: for notices raised by events rather than by a click
    // (a port lost, a capture file that cannot be written).
    void notice_show(const QString &text);
    void com_dialog_close();
    void move_center();

private:
    // Sizes the dialog to its text: a long message wraps instead of being cut off.
    void fit_text();
    QWidget *main_window_;
};
