// Connections of tab 0: the measurement mode dialog, the log and the trend of the readings.
#include "app/app_context.h"
#include "app/tab_pages.h"

#include "protocols/gui/reading_trend.h"

namespace {

void wire(AppContext &app)
{
    MainUi *ui = &app.ui_app;
    Tab0setMode *tab0set = &app.tab0set;
    QObject::connect(tab0set->comboBox, QOverload<int>::of(&QComboBox::activated), tab0set,
                     &Tab0setMode::line_edit_ctr);
    QObject::connect(ui->pushButton_2, &QPushButton::clicked, tab0set, &Tab0setMode::tab0_dialog_show);
    QObject::connect(tab0set->pushButton, &QPushButton::clicked, tab0set, &Tab0setMode::ok_button);
    QObject::connect(tab0set->pushButton_2, &QPushButton::clicked, tab0set, &Tab0setMode::cancel_button);
    QObject::connect(ui->checkBox_2, &QCheckBox::stateChanged, &app.app_singal, &SingalBox::save_dist_data_file);
    QObject::connect(ui->pushButton_34, &QPushButton::clicked, &app.app_singal, &SingalBox::clean_dist_edit);

    ReadingTrend *trend = ui->trend;
    // Direct: the frame lands in the trend's inbox on the link thread, and the trend wakes
    // the window's thread once per batch of frames.
    QObject::connect(
        &app.app_singal, &SingalBoxSignals::singal_trend_frame, trend,
        [trend](double time, int d1, int d2, int d3, int d4, bool valid) {
            trend->post_frame(time, {uint16_t(d1), uint16_t(d2), uint16_t(d3), uint16_t(d4)}, valid);
        },
        Qt::DirectConnection);
    trend->set_language(ui->language_mode);
}

void selected(AppContext &app) { app.tab0set.line_edit_ctr(); }

}  // namespace

extern const TabPage kDistancePage = {TabId::Distance, &wire, &selected};
