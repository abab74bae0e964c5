/*
 * Finds the one colour a style paints inside a tab frame and fills each page with it just before
 * the page paints itself. The colour comes from a sample frame drawn off screen; an event filter
 * on the tab widget takes it again when the style or palette changes, and the same filter on the
 * pages does the filling.
 */
#include "ui/gui/opaque_pages.h"

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTabWidget>
#include <array>
#include <optional>

namespace {

// The colour inside the style's tab frame, when the frame's inside is one colour.
std::optional<QColor> flat_frame_colour(QTabWidget *tabs)
{
    constexpr int kSide = 64;
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(tabs);
    frame.rect = QRect(0, 0, kSide, kSide);
    QImage picture(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    picture.fill(tabs->palette().window().color());
    QPainter painter(&picture);
    tabs->style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, tabs);
    painter.end();
    // The centre (32, 32) is compared with (8, 8), (55, 8), (8, 55) and (55, 55), which lie inside
    // a thin border; one differing pixel means there is no single colour.
    const QColor centre = picture.pixelColor(kSide / 2, kSide / 2);
    const std::array<QPoint, 4> others{QPoint(8, 8), QPoint(kSide - 9, 8), QPoint(8, kSide - 9),
                                       QPoint(kSide - 9, kSide - 9)};
    for (const QPoint &at : others)
        if (picture.pixelColor(at) != centre)
            return std::nullopt;
    // An opaque widget must cover all its pixels, which a translucent fill would not do.
    if (centre.alpha() != 255)
        return std::nullopt;
    return centre;
}

class PageBackground : public QObject {
public:
    PageBackground(QTabWidget *tabs) : QObject(tabs), tabs_(tabs)
    {
        tabs->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == tabs_) {
            if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
                apply();
            return false;
        }
        if (event->type() == QEvent::Paint && colour_) {
            auto *page = static_cast<QWidget *>(watched);
            QPainter painter(page);
            painter.fillRect(static_cast<QPaintEvent *>(event)->rect(), *colour_);
        }
        // False lets the page's own paintEvent run next and draw over the fill.
        return false;
    }

private:
    // Covers the pages present now; one added later waits for the next style or palette change.
    void apply()
    {
        colour_ = flat_frame_colour(tabs_);
        for (int i = 0; i < tabs_->count(); ++i) {
            QWidget *page = tabs_->widget(i);
            page->removeEventFilter(this);
            if (colour_)
                page->installEventFilter(this);
            page->setAttribute(Qt::WA_OpaquePaintEvent, bool(colour_));
        }
    }

    QTabWidget *tabs_;
    std::optional<QColor> colour_;
};

}  // namespace

void set_opaque_pages(QTabWidget *tabs) { new PageBackground(tabs); }
