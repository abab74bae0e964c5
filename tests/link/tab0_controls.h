#pragma once
// Tab 0 as the engineer drives it: the protocol dialog and the four reading displays.
#include "link_fixture.h"

#include <QTimer>

namespace tab0 {

// Opens the protocol dialog with tab 0's "设置" button, picks list entry `index`,
// types the trigger period and confirms with OK. False when the dialog did not open.
inline bool confirm_mode(LinkFixture &f, int index, const QString &period = QStringLiteral("500"))
{
    Tab0setMode &dialog = f.ctx->tab0set;
    bool shown = false;
    QTimer::singleShot(0, &dialog, [&] {
        shown = dialog.isVisible();
        dialog.comboBox->setCurrentIndex(index);
        emit dialog.comboBox->activated(index);
        dialog.lineEdit->setText(period);
        dialog.pushButton->click();
    });
    f.ui().pushButton_2->click();
    return shown && !dialog.isVisible();
}

inline QVector<int> displays(MainUi &ui)
{
    return {ui.lcdNumber->intValue(), ui.lcdNumber_2->intValue(), ui.lcdNumber_3->intValue(),
            ui.lcdNumber_4->intValue()};
}

}  // namespace tab0
