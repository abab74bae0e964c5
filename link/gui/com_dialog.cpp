/*
 * Shows one message at a time in a reused dialog. Each way in sets the label, sizes the form to
 * it, centres it over the main window and then shows it; the open-failure and file-name variants
 * only choose the text. The order matters, since the size depends on the text and the centring on
 * the size.
 */
#include "link/gui/com_dialog.h"

#include "ui/gui/centering.h"
#include "ui/own_texts.h"

#include <QFontMetrics>

namespace {
// The form as drawn: one short line of text above the button.
constexpr int kFormWidth = 220;
constexpr int kFormHeight = 151;
constexpr int kLayoutTop = 50;
constexpr int kLayoutHeight = 78;
// Longer messages wrap at this width, and the dialog grows to hold them.
constexpr int kWrapWidth = 320;
constexpr int kSideMargin = 20;
}  // namespace

ComDialog::ComDialog(QWidget *main_window) : QDialog(main_window), main_window_(main_window) { setupUi(this); }

void ComDialog::com_dialog_show() { message_dialog_show(QStringLiteral("无法打开串口")); }

void ComDialog::open_failure_show(PortOpenFailure failure, int language)
{
    switch (failure) {
    case PortOpenFailure::busy: return message_dialog_show(own_text(u8"串口被占用", language));
    case PortOpenFailure::no_permission:
#ifdef Q_OS_LINUX
        // Serial devices belong to the dialout group on Linux.
        return message_dialog_show(own_text(u8"串口无权限", language));
#else
        return message_dialog_show(own_text(u8"串口拒绝访问", language));
#endif
    // Any other cause gets the general message, which is fixed and ignores `language`.
    default: return com_dialog_show();
    }
}

void ComDialog::file_name_dialog_show() { message_dialog_show(QStringLiteral("请填写保存名称")); }

void ComDialog::message_dialog_show(const QString &text)
{
    label->setText(text);
    fit_text();
    move_center();
    // Blocks in a nested event loop until the dialog is closed, so the caller resumes only after
    // the user has answered.
    exec();
}

void ComDialog::notice_show(const QString &text)
{
    label->setText(text);
    fit_text();
    move_center();
    // Returns at once with the dialog still open; a caller must not take the return as a sign that
    // the message was read.
    open();
}

void ComDialog::com_dialog_close() { close(); }

void ComDialog::move_center() { center_over(this, main_window_); }

void ComDialog::fit_text()
{
    // Everything is worked out afresh for each text, so a short message after a long one brings
    // the form back to its drawn size. A line of 100 px stays unwrapped and gives 220 x 151.
    const QFontMetrics metrics = label->fontMetrics();
    const int line = metrics.horizontalAdvance(label->text());
    const bool wrap = line > kWrapWidth;
    label->setWordWrap(wrap);
    const int text_width = wrap ? kWrapWidth : line;
    label->setMinimumWidth(text_width);
    // Only the height beyond one line is added. With 16 px lines, a text that wraps to 48 px gives
    // an extra of 32, so the form becomes 360 x 183.
    const int extra = wrap ? qMax(0, label->heightForWidth(text_width) - metrics.height()) : 0;
    const int width = qMax(kFormWidth, text_width + 2 * kSideMargin);
    layoutWidget->setGeometry(0, kLayoutTop, width, kLayoutHeight + extra);
    resize(width, kFormHeight + extra);
}
