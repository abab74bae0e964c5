// Developer mode: the access code on page 6 unlocks the waveform page until the end.
#include "app/app_context.h"

#include "app/access_code.h"
#include "app/tab_pages.h"
#include "terminal/trace.h"
#include "ui/gui/page_visibility.h"
#include "ui/language_page.h"

void AppContext::password_cal()
{
    // The entry as typed: no trimming, case counts. Only its hash is compared.
    const bool right = access_code_matches(ui_app.lineEdit_36->text(), access_code_hash_);
    const QString key = right ? QStringLiteral("密码正确") : QStringLiteral("密码不正确");
    trace(key);
    ui_app.label_44->setText(ui_text(key, ui_app.language_mode));
    if (!right)
        return;
    set_page_shown(ui_app.tabWidget, 5, true);
    // Withholding the current page selects another, and the tab change handling follows.
    set_page_shown(ui_app.tabWidget, 6, false);
}

namespace {

void wire(AppContext &app)
{
    QObject::connect(app.ui_app.pushButton_31, &QPushButton::clicked, &app.ui_app, [&app] { app.password_cal(); });
}

}  // namespace

extern const TabPage kDeveloperModePage = {TabId::DeveloperMode, &wire, nullptr};
