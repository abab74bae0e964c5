#pragma once
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>

#include "wave/wave_axes.h"
#include "wave/wave_csv.h"

class QwtPlot;
class QwtPlotCurve;
class QwtPlotGrid;
class QLabel;
class QMenu;
class PlotExport;

// The echo waveform plot: fixed axes of 320 sample points by 150 sample units, ticks
// at every division (20 points, 10 units) labelled by division number, a dotted grid,
// one curve. Its context menu saves the plot as a PNG image or the waveform on screen as CSV.
class MyFigure : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidthPoints = kWavePlotWidthPoints;
    static constexpr int kHeightUnits = kWavePlotHeightUnits;
    static constexpr int kXDivision = kWaveXDivisionPoints;
    static constexpr int kYDivision = kWaveYDivisionUnits;

    explicit MyFigure(QWidget *parent = nullptr);

    // 0 Chinese, 1 English: the menu and messages follow it.
    void set_language(int language);
    int language() const { return language_; }

    QwtPlot *plot() const { return plot_; }
    const QwtPlotCurve *curve() const { return curve_; }
    const QVector<double> &samples_y() const { return y_; }

    // Writes the plot as shown to a PNG file; false when it could not be written.
    bool save_image(const QString &path) const;
    // Writes the waveform on screen as CSV (wave_csv): what the sensor said about itself
    // and the echo, then "index,value,time_us" per sample; the time column is empty until
    // an echo record arrived. False when the file could not be written.
    bool export_data(const QString &path) const;
    // The waveform on screen with its records.
    WaveCapture capture() const;
    // The same, telling the user in a message box (and by write_failed) when it failed.
    bool save_image_or_report(const QString &path);
    bool export_data_or_report(const QString &path);

    // The plot's files: menu, dialogs and messages.
    PlotExport *files() const { return files_; }

    // A line over the plot (empty: none), e.g. that the waveform shown is no longer live.
    void set_notice(const QString &text);
    QString notice() const;

    // The context menu in the current language, not shown; the plot pops one up on a right click.
    QMenu *make_context_menu();

    QSize sizeHint() const override { return {400, 500}; }  // 4 x 5 inches at 100 dpi

public slots:
    // Replaces the curve and repaints at once.
    void draw_wave(const QVector<double> &x, const QVector<double> &y);
    // The echo record of the same reply: its window start and end give the sample times.
    void keep_echo_record(const QVector<double> &cal_val);
    // The sensor's identity: its family and subtype read the following echo records.
    void keep_identity(const WaveIdentity &identity);
    // The view the following waveforms were asked in, for the export.
    void keep_view(const QString &view);
    // Context menu entries: ask for a file name, write, and tell the user when it failed.
    void save_image_dialog();
    void export_data_dialog();

signals:
    // A save or an export could not write `path` (the user was told in a message box).
    void write_failed(const QString &path);

private:
    QwtPlot *plot_ = nullptr;
    QwtPlotCurve *curve_ = nullptr;
    QwtPlotGrid *grid_ = nullptr;
    QLabel *notice_ = nullptr;
    PlotExport *files_ = nullptr;
    QVector<double> x_;
    QVector<double> y_;
    std::optional<WaveIdentity> identity_;
    std::optional<WaveEvaluation> evaluation_;
    QString view_;
    int language_ = 0;
};
