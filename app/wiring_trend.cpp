// Connections of tab 0's trend: every frame the link closes on tab 0 goes to it.
#include "app/app_context.h"

#include "protocols/gui/reading_trend.h"

void AppContext::connect_trend()
{
    ReadingTrend *trend = ui_app.trend;
    // Direct: the frame lands in the trend's inbox on the link thread, and the trend wakes
    // the window's thread once per batch of frames.
    QObject::connect(
        &app_singal, &SingalBoxSignals::singal_trend_frame, trend,
        [trend](double time, int d1, int d2, int d3, int d4, bool valid) {
            trend->post_frame(time, {uint16_t(d1), uint16_t(d2), uint16_t(d3), uint16_t(d4)}, valid);
        },
        Qt::DirectConnection);
    trend->set_language(ui_app.language_mode);
}
