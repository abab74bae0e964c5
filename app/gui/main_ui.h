#pragma once
#include "link/worker_snapshot.h"
#include "ui_debug_tool.h"

#include <QHash>
#include <QMainWindow>
#include <QPair>
#include <QString>
#include <atomic>
#include <functional>

class MyFigure;
class ReadingTrend;
class NoticeLine;
class ScreenTick;

// The main window: the Qt main window and its form in one object, so every control
// is a member under its object name.
class MainUi : public QMainWindow, public Ui_monitorWindow {
    Q_OBJECT
public:
    explicit MainUi(QWidget *parent = nullptr);

    // Values of the window that the link worker reads, kept current by the GUI thread.
    WorkerSnapshot snapshot;

    int program_mode = 0;                                // build variant, fixed for a build
    std::atomic<int> &select_tab = snapshot.select_tab;  // current tab, read by the link worker
    std::atomic<int> &tab0_mode = snapshot.tab0_mode;    // measurement mode in effect
    int language_mode = 0;                               // 0 Chinese, 1 English
    QPair<QString, QString> openfile_name;               // firmware file chosen on tab 4
    QString fileware_path;                               // folder of the last firmware file
    MyFigure *fig = nullptr;                             // the waveform plot in groupBox_11
    ScreenTick *screen_tick = nullptr;                   // the one clock at which streamed data is shown
    ReadingTrend *trend = nullptr;                       // tab 0: the readings over time, below the displays
    NoticeLine *notice_line = nullptr;                   // notices in the counter bar, after RX

    // Places the window so that its current frame is centred on the primary screen.
    void move_center();
    // One reading (first display only) or four readings on tab 0.
    void distance_widget_hide();
    void distance_widget_show();

    // Run when the window is to close (saves the settings); false keeps it open for now.
    std::function<bool()> on_close;

signals:
    void progressChanged(int percent);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Captions and displays of channels 2 to 4.
    QList<QWidget *> extra_distance_widgets() const;
    // Gives the channel captions the largest font, up to the form's, in which their text fits.
    void fit_captions();
    QHash<const QLabel *, int> caption_points_;  // the form's point size of each caption
};
