#pragma once
#include <QWidget>

// Centres `dialog` over `main`: main's position plus half the difference of the sizes,
// cut to whole pixels.
inline void center_over(QWidget *dialog, const QWidget *main)
{
    dialog->move(int(main->x() + (main->width() - dialog->width()) / 2.0),
                 int(main->y() + (main->height() - dialog->height()) / 2.0));
}
