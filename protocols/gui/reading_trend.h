#pragma once
#include "protocols/reading_stats.h"
#include "ui/gui/batched_inbox.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

class PlotExport;
class QComboBox;
class QLabel;
class QPushButton;
class QTextStream;
class QwtPlot;
class QwtPlotCurve;
class FailureMarks;
class ScreenTick;

// Tab 0's trend: the readings of the last 10 s to 10 min over time, frames that failed
// their check marked on the time axis, and their statistics underneath. In the
// four-channel modes only the statistics line stays (each channel's mean and deviation),
// and only where it fits. Frames come from any thread; the plot redraws at the window's
// screen ticks, only when frames came in, and no more often than the time axis moves by
// a pixel column.
class ReadingTrend : public QWidget {
    Q_OBJECT
public:
    // The time ranges offered, in seconds; 30 s is chosen at start.
    static const std::array<int, 4> &ranges_s();

    // Redraws at `tick`'s ticks (the window's screen clock); without one, at its own.
    explicit ReadingTrend(QWidget *parent = nullptr, ScreenTick *tick = nullptr);

    // Thread-safe: one frame of tab 0 (link clock time, readings, passed its check).
    void post_frame(double time_s, const std::array<uint16_t, 4> &values, bool valid);

    // 1: the plot and its statistics; 4: the four channels' statistics alone, if they fit.
    void set_channels(int channels);
    int channels() const { return channels_; }
    void set_language(int language);
    void set_range_s(int seconds);
    double range_s() const { return range_s_; }
    void set_paused(bool paused);
    bool paused() const { return paused_; }
    void clear();

    // Takes in the frames that came and redraws now, if anything changed.
    void refresh();

    const TrendRing &ring() const { return ring_; }
    // The statistics of the time shown.
    ReadingStats shown_stats() const;
    // The CSV of the time shown: "time_s,channel1[,...]", valid readings only, time from
    // the start of the time shown.
    void write_csv(QTextStream &out) const;

    QwtPlot *plot() const { return plot_; }
    QLabel *stats_label() const { return stats_; }
    QPushButton *pause_button() const { return pause_; }
    QPushButton *clear_button() const { return clear_button_; }
    QComboBox *range_box() const { return range_box_; }
    PlotExport *files() const { return files_; }
    int redraws() const { return redraws_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void take_inbox();
    // A screen tick: takes the frames in and redraws once the time axis has moved.
    void tick();
    void redraw();
    void retext();
    void place_stats();
    int redraw_interval_ms() const;
    double shown_end() const;

    QwtPlot *plot_;
    QwtPlotCurve *curve_;
    FailureMarks *marks_;
    QComboBox *range_box_;
    QPushButton *pause_;
    QPushButton *clear_button_;
    QLabel *stats_;
    PlotExport *files_;
    ScreenTick *tick_;
    QElapsedTimer since_redraw_;

    TrendRing ring_;
    double range_s_ = 30;
    int channels_ = 1;
    int language_ = 0;
    bool paused_ = false;
    bool changed_ = false;
    double y_low_ = 0, y_high_ = 0;
    // An axis changed since the last redraw: the plot lays its scales out again, else only
    // the canvas is drawn anew.
    bool axes_changed_ = true;
    int redraws_ = 0;

    BatchedInbox inbox_;
    std::vector<TrendFrame> frames_waiting_;  // under the inbox's lock
};
