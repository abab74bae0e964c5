/*
 * Keeps a list of short notices, newest first, and shows them as one line in a label. A change of
 * the list or the language goes through refresh(), which rebuilds the joined text and the tip; a
 * change of width needs only fit(), which shortens the text already joined.
 */
#include "ui/gui/notice_line.h"

#include <QFontMetrics>
#include <algorithm>

NoticeLine::NoticeLine(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("notice_line"));
    // It takes the room the bar leaves; a long text is shortened, never the window widened.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Plain text keeps a path or reason that holds markup characters from being rendered as HTML.
    setTextFormat(Qt::PlainText);
    QPalette warning = palette();
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x20));
    setPalette(warning);
}

void NoticeLine::say(const QString &kind, Text text)
{
    const auto same = std::find_if(notices_.begin(), notices_.end(), [&](const Notice &n) { return n.kind == kind; });
    if (same != notices_.end())
        notices_.erase(same);
    // Erasing before inserting also moves a repeated kind to the front.
    notices_.insert(notices_.begin(), {kind, std::move(text)});  // the newest first
    refresh();
}

void NoticeLine::withdraw(const QString &kind)
{
    notices_.erase(std::remove_if(notices_.begin(), notices_.end(), [&](const Notice &n) { return n.kind == kind; }),
                   notices_.end());
    refresh();
}

void NoticeLine::set_language(int language)
{
    language_ = language;
    refresh();
}

void NoticeLine::refresh()
{
    QStringList texts;
    for (const Notice &n : notices_)
        texts << n.text(language_);
    full_ = texts.join(QStringLiteral("    "));
    setToolTip(full_);
    fit();
}

void NoticeLine::fit() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width())); }

void NoticeLine::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}
