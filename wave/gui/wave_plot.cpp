#include "wave/gui/wave_plot.h"

#include "ui/own_texts.h"
#include "wave/wave_darw.h"

#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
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
    notice_->setStyleSheet(QStringLiteral("QLabel { color: #b00020; background: rgba(255, 255, 255, 220); padding: 2px; }"));
    notice_->setWordWrap(true);
    notice_->move(4, 4);
    notice_->hide();

    ask_save_path = [this](const QString &caption, const QString &name, const QString &filter) {
        return QFileDialog::getSaveFileName(this, caption, name, filter);
    };
    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot_, &QWidget::customContextMenuRequested, this, &MyFigure::show_menu);
}

void MyFigure::set_language(int language) { language_ = language; }

void MyFigure::set_notice(const QString &text)
{
    if (text == notice_->text() && notice_->isVisible() == !text.isEmpty())
        return;
    notice_->setText(text);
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
    plot_->replot();
}

void MyFigure::keep_echo_record(const QVector<double> &cal_val)
{
    const WaveIdentity id = identity_.value_or(WaveIdentity{});
    evaluation_ = wave_evaluation(cal_val, id.family, id.subtype);
}

void MyFigure::keep_identity(const WaveIdentity &identity) { identity_ = identity; }

void MyFigure::keep_view(const QString &view) { view_ = view; }

WaveCapture MyFigure::capture() const { return WaveCapture{identity_, evaluation_, y_, view_}; }

bool MyFigure::save_image(const QString &path) const
{
    QPixmap shown = plot_->grab();
    if (shown.isNull()) {
        // Never laid out (no window yet): render at the figure's own size instead.
        QImage image(sizeHint(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QwtPlotRenderer().renderTo(plot_, image);
        return image.save(path, "PNG");
    }
    return shown.save(path, "PNG");
}

bool MyFigure::export_data(const QString &path) const { return export_capture(path, capture()); }

bool MyFigure::export_capture(const QString &path, const WaveCapture &capture)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    const QByteArray bytes = wave_csv(capture).toUtf8();
    return file.write(bytes) == bytes.size() && file.flush();
}

QMenu *MyFigure::make_context_menu()
{
    auto *menu = new QMenu(this);
    menu->addAction(own_text(u8"保存图片", language_), this, &MyFigure::save_image_dialog);
    // The waveform on screen now, not one that arrives while the file dialog is open.
    const WaveCapture shown = capture();
    menu->addAction(own_text(u8"导出数据", language_), this, [this, shown] { export_data_dialog(shown); });
    return menu;
}

void MyFigure::show_menu(const QPoint &pos)
{
    // popup(), not exec(): the menu must not hold up the event loop.
    QMenu *menu = make_context_menu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(plot_->mapToGlobal(pos));
}

void MyFigure::save_image_dialog()
{
    const QString path =
        ask_save_path(own_text(u8"保存图片", language_), QStringLiteral("wave.png"), QStringLiteral("PNG (*.png)"));
    if (!path.isEmpty())
        save_image_or_report(path);
}

void MyFigure::export_data_dialog(const WaveCapture &capture)
{
    const QString path =
        ask_save_path(own_text(u8"导出数据", language_), QStringLiteral("wave.csv"), QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty())
        export_data_or_report(path, capture);
}

bool MyFigure::save_image_or_report(const QString &path) { return report_unless(save_image(path), path); }

bool MyFigure::export_data_or_report(const QString &path, const WaveCapture &capture)
{
    return report_unless(export_capture(path, capture), path);
}

bool MyFigure::report_unless(bool written, const QString &path)
{
    if (written)
        return true;
    // open(), not exec(): the message stays up without a nested event loop.
    if (!failure_box_) {
        failure_box_ = new QMessageBox(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok, this);
        failure_box_->setAttribute(Qt::WA_DeleteOnClose);
    }
    failure_box_->setWindowTitle(own_text(u8"文件写入失败", language_));
    failure_box_->setText(own_text(u8"文件写入失败", language_) + QLatin1Char('\n') + path);
    failure_box_->open();
    emit write_failed(path);
    return false;
}
