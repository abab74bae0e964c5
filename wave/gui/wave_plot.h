#pragma once
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

class QwtPlot;
class QwtPlotCurve;
class QwtPlotGrid;
class QMenu;
class QTextStream;
class PlotExport;

// The echo waveform plot: fixed axes of 320 sample points by 150 sample units, ticks
// at every division (20 points, 10 units) labelled by division number, a dotted grid,
// one curve. Its context menu saves the plot as a PNG image or the last waveform as CSV.
class MyFigure : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidthPoints = 320;
    static constexpr int kHeightUnits = 150;
    static constexpr int kXDivision = 20;
    static constexpr int kYDivision = 10;

    explicit MyFigure(QWidget *parent = nullptr);

    // 0 Chinese, 1 English: the menu and messages follow it.
    void set_language(int language);
    int language() const { return language_; }

    QwtPlot *plot() const { return plot_; }
    const QwtPlotCurve *curve() const { return curve_; }
    const QVector<double> &samples_y() const { return y_; }

    // Writes the plot as shown to a PNG file; false when it could not be written.
    bool save_image(const QString &path) const;
    // Writes the last waveform as CSV: a header line, then "index,value,time_us" per
    // sample; the time column is empty until an echo record arrived. False when the
    // file could not be written.
    bool export_data(const QString &path) const;
    // The same, telling the user in a message box (and by write_failed) when it failed.
    bool save_image_or_report(const QString &path);
    bool export_data_or_report(const QString &path);

    // The context menu in the current language, not shown; the plot pops one up on a right click.
    QMenu *make_context_menu();

    QSize sizeHint() const override { return {400, 500}; }  // 4 x 5 inches at 100 dpi

public slots:
    // Replaces the curve and repaints at once.
    void draw_wave(const QVector<double> &x, const QVector<double> &y);
    // The echo record of the same reply: its window start and end give the sample times.
    void keep_echo_record(const QVector<double> &cal_val);
    // Context menu entries: ask for a file name, write, and tell the user when it failed.
    void save_image_dialog();
    void export_data_dialog();

signals:
    // A save or an export could not write `path` (the user was told in a message box).
    void write_failed(const QString &path);

private:
    void write_csv(QTextStream &out) const;

    QwtPlot *plot_ = nullptr;
    QwtPlotCurve *curve_ = nullptr;
    QwtPlotGrid *grid_ = nullptr;
    PlotExport *files_ = nullptr;
    QVector<double> x_;
    QVector<double> y_;
    QVector<double> cal_val_;
    int language_ = 0;
};
