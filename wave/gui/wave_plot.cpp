/*
 * Shows one echo waveform on axes that stay put and keeps what belongs to it for export. It is fed
 * in pieces: draw_wave stores and paints the samples, keep_echo_record decodes the record with the
 * identity kept so far, keep_identity and keep_view store theirs as given. capture() bundles the
 * pieces, and the CSV is made from that bundle. An identity therefore has to arrive before the
 * echo records it should decode. Menu, dialogs and file writing are handed on to PlotExport.
 */
#include "wave/gui/wave_plot.h"

#include "ui/gui/plot_export.h"
#include "wave/wave_darw.h"

#include <QGridLayout>
#include <QLabel>
#include <QTextStream>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
// Qwt's layout header uses a QFlags constructor that Qt 5.15 marks deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <qwt_plot_layout.h>
#pragma GCC diagnostic pop
#include <qwt_plot_renderer.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_text.h>

namespace {

// Labels a tick by its division number (tick 40 of 20-point divisions reads "2").
class DivisionScaleDraw : public QwtScaleDraw {
public:
    explicit DivisionScaleDraw(int division) : division_(division) {}
    QwtText label(double value) const override { return QString::number(qRound(value / division_)); }

private:
    int division_;
};

// Ticks are set by hand, both ends included: 320 points in steps of 20 give 17 major ticks
// labelled 0 to 16. Setting a scale division also turns off Qwt's autoscaling for that axis.
void fix_axis(QwtPlot *plot, int axis, int range, int division)
{
    QList<double> ticks;
    for (int v = 0; v <= range; v += division)
        ticks.append(v);
    plot->setAxisScaleDraw(axis, new DivisionScaleDraw(division));
    plot->setAxisScaleDiv(axis, QwtScaleDiv(0, range, QList<double>(), QList<double>(), ticks));
}

}  // namespace

MyFigure::MyFigure(QWidget *parent) : QWidget(parent), plot_(new QwtPlot(this))
{
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);

    // Ranges never follow the data: samples beyond the axes fall outside.
    plot_->setAutoReplot(false);
    fix_axis(plot_, QwtPlot::xBottom, kWidthPoints, kXDivision);
    fix_axis(plot_, QwtPlot::yLeft, kHeightUnits, kYDivision);
    plot_->plotLayout()->setSpacing(0);
    plot_->plotLayout()->setAlignCanvasToScales(true);
    plot_->setCanvasBackground(Qt::white);

    // Attached items are deleted with the plot by Qwt's default, so nothing here frees the grid or
    // the curve.
    grid_ = new QwtPlotGrid;
    grid_->setMajorPen(Qt::gray, 0, Qt::DotLine);
    grid_->enableXMin(false);
    grid_->enableYMin(false);
    grid_->attach(plot_);

    curve_ = new QwtPlotCurve;
    curve_->setPen(QColor(31, 119, 180), 1);
    curve_->attach(plot_);

    // Over the top left of the canvas, so that the plot stays as it was.
    notice_ = new QLabel(plot_->canvas());
    notice_->setStyleSheet(
        QStringLiteral("QLabel { color: #b00020; background: rgba(255, 255, 255, 220); padding: 2px; }"));
    notice_->setWordWrap(true);
    notice_->move(4, 4);
    notice_->hide();

    // The lambda calls capture() when it runs, so an export holds the records of that moment.
    files_ = new PlotExport(
        plot_, sizeHint(), {QStringLiteral("wave.png"), QStringLiteral("wave.csv")},
        [this](QTextStream &out) { out << wave_csv(capture()); }, this);
    connect(files_, &PlotExport::write_failed, this, &MyFigure::write_failed);
}

void MyFigure::set_language(int language)
{
    language_ = language;
    files_->set_language(language);
}

void MyFigure::set_notice(const QString &text)
{
    // WaveWatch calls this at every tick, so an unchanged notice skips the layout work below.
    if (text == notice_->text() && notice_->isVisible() == !text.isEmpty())
        return;
    notice_->setText(text);
    // Leaves 4 pixels at each side: a canvas 300 wide gives 292. The width comes first because
    // adjustSize() derives the height of the wrapped text from it.
    notice_->setFixedWidth(qMax(100, plot_->canvas()->width() - 8));
    notice_->adjustSize();
    notice_->setVisible(!text.isEmpty());
}

QString MyFigure::notice() const { return notice_->text(); }

void MyFigure::draw_wave(const QVector<double> &x, const QVector<double> &y)
{
    x_ = x;
    y_ = y;
    curve_->setSamples(x_, y_);
    // Auto replot is off, so without this call the new samples would not appear.
    plot_->replot();
}

void MyFigure::keep_echo_record(const QVector<double> &cal_val)
{
    // Before the first identity the defaults apply, family 1 and subtype 1, the same as WaveDarw
    // starts with. A record too short to decode clears the previous evaluation.
    const WaveIdentity id = identity_.value_or(WaveIdentity{});
    evaluation_ = wave_evaluation(cal_val, id.family, id.subtype);
}

void MyFigure::keep_identity(const WaveIdentity &identity) { identity_ = identity; }

void MyFigure::keep_view(const QString &view) { view_ = view; }

WaveCapture MyFigure::capture() const { return WaveCapture{identity_, evaluation_, y_, view_}; }

bool MyFigure::save_image(const QString &path) const { return files_->save_image(path); }

bool MyFigure::export_data(const QString &path) const { return files_->export_data(path); }

QMenu *MyFigure::make_context_menu() { return files_->make_context_menu(this); }

void MyFigure::save_image_dialog() { files_->save_image_dialog(); }

void MyFigure::export_data_dialog() { files_->export_data_dialog(); }

bool MyFigure::save_image_or_report(const QString &path) { return files_->save_image_or_report(path); }

bool MyFigure::export_data_or_report(const QString &path) { return files_->export_data_or_report(path); }
