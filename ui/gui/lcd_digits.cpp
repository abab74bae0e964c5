#include "ui/gui/lcd_digits.h"

#include <QLCDNumber>
#include <QRect>
#include <QString>

namespace {

// The characters a decimal display without a point shows for `value`, right-aligned in
// its cells; empty when they do not fit (the display then shows its overflow).
QString cells_text(const QLCDNumber *display, int value)
{
    const QString digits = QString::number(value);
    if (digits.size() > display->digitCount())
        return QString();
    return digits.rightJustified(display->digitCount(), QLatin1Char(' '));
}

}  // namespace

QRect digit_cells_rect(const QLCDNumber *display, int first, int last)
{
    // The layout QLCDNumber draws its digits in: segment length from the widget's size,
    // one segment-width of space between digits, the row centred.
    const int digits = display->digitCount();
    const int space = display->smallDecimalPoint() ? 2 : 1;
    const int x_seg = display->width() * 5 / (digits * (5 + space) + space);
    const int y_seg = display->height() * 5 / 12;
    const int seg = qMin(x_seg, y_seg);
    const int advance = seg * (5 + space) / 5;
    const int x_offset = (display->width() - digits * advance + seg / 5) / 2;
    // A digit's strokes reach a segment-width beyond its cell on either side (and the
    // smoothing a pixel more): the rectangle takes half a segment more each way.
    const int left = x_offset + advance * first - seg / 2;
    const int right = x_offset + advance * last + seg + seg / 2;
    return QRect(QPoint(left, 0), QPoint(right, display->height() - 1)) & display->contentsRect();
}

void show_on_display(QLCDNumber *display, int value)
{
    const QString before = cells_text(display, display->intValue());
    const QString after = cells_text(display, value);
    const bool plain = display->mode() == QLCDNumber::Dec && !display->smallDecimalPoint()
        && display->value() == display->intValue() && display->updatesEnabled();
    if (!plain || before.isEmpty() || after.isEmpty()) {
        display->display(value);
        return;
    }
    if (display->value() == value)
        return;
    int first = 0, last = after.size() - 1;
    while (first <= last && before[first] == after[first])
        ++first;
    while (last >= first && before[last] == after[last])
        --last;
    // The display asks for a repaint of all of itself; only the changed cells are asked for.
    display->setAttribute(Qt::WA_UpdatesDisabled, true);
    display->display(value);
    display->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (first <= last)
        display->update(digit_cells_rect(display, first, last));
}
