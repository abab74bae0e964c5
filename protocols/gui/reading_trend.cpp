#include "protocols/gui/reading_trend.h"

#include "ui/gui/plot_export.h"
#include "ui/gui/screen_tick.h"
#include "ui/own_texts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_item.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_map.h>
// Qwt's layout header uses a QFlags constructor that Qt 5.15 marks deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <qwt_plot_layout.h>
#pragma GCC diagnostic pop

// Frames that failed their check: short red strokes on the time axis.
class FailureMarks : public QwtPlotItem {
public:
    explicit FailureMarks(const ReadingTrend &trend) : trend_(trend) { setZ(30); }
    int rtti() const override { return QwtPlotItem::Rtti_PlotUserItem; }
    void set_range(double end_s, int from, int to)
    {
        end_s_ = end_s;
        from_ = from;
        to_ = to;
    }
    void draw(QPainter *painter, const QwtScaleMap &x_map, const QwtScaleMap &, const QRectF &canvas) const override
    {
        const TrendRing &ring = trend_.ring();
        painter->setPen(QPen(QColor(214, 39, 40), 1));
        const double bottom = canvas.bottom() - 1;
        const double height = qMin(8.0, canvas.height() / 4);
        double last_x = -1;
        for (int i = from_; i < to_ && i < ring.size(); ++i) {
            if (ring.at(i).valid)
                continue;
            const double x = qRound(x_map.transform(ring.at(i).time_s - end_s_));
            if (x == last_x)  // one stroke per pixel column
                continue;
            last_x = x;
            painter->drawLine(QPointF(x, bottom), QPointF(x, bottom - height));
        }
    }

private:
    const ReadingTrend &trend_;
    double end_s_ = 0;
    int from_ = 0, to_ = 0;
};

namespace {

// Millimetres and seconds as plain numbers (no group separators).
class PlainScaleDraw : public QwtScaleDraw {
public:
    QwtText label(double value) const override { return QString::number(value); }
};

const char *const kRangeKeys[] = {u8"10秒", u8"30秒", u8"2分钟", u8"10分钟"};

// Tick step of a time range: five or six steps.
double tick_step(double range_s) { return range_s <= 10 ? 2 : range_s <= 30 ? 5 : range_s <= 120 ? 20 : 120; }

// The widest statistics line of `channels` readings (16-bit readings, a full ring).
ReadingStats widest_stats(int channels)
{
    ReadingStats s;
    s.channels = channels;
    s.count = TrendRing::kDefaultCapacity;
    s.failed = TrendRing::kDefaultCapacity;
    s.rate_hz = 100.0;
    for (ChannelStats &c : s.channel)
        c = {65535, 65535, 65535.0, 32767.5};
    return s;
}

}  // namespace

const std::array<int, 4> &ReadingTrend::ranges_s()
{
    static const std::array<int, 4> ranges{10, 30, 120, 600};
    return ranges;
}

ReadingTrend::ReadingTrend(QWidget *parent, ScreenTick *tick)
    : QWidget(parent),
      plot_(new QwtPlot(this)),
      curve_(new QwtPlotCurve),
      marks_(new FailureMarks(*this)),
      range_box_(new QComboBox(this)),
      pause_(new QPushButton(this)),
      clear_button_(new QPushButton(this)),
      stats_(new QLabel(this)),
      tick_(tick ? tick : new ScreenTick(this)),
      // One wake-up of the GUI thread per batch, asking for the next screen tick.
      inbox_(this, [this] { tick_->request(); })
{
    setObjectName(QStringLiteral("trend"));
    plot_->setObjectName(QStringLiteral("trendPlot"));
    range_box_->setObjectName(QStringLiteral("trendRange"));
    pause_->setObjectName(QStringLiteral("trendPause"));
    clear_button_->setObjectName(QStringLiteral("trendClear"));
    stats_->setObjectName(QStringLiteral("trendStats"));
    // Takes the room the column leaves and never asks for more, so that no control of
    // the page moves or grows because of it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->addWidget(plot_, 1);
    auto *controls = new QHBoxLayout;
    controls->addWidget(range_box_);
    controls->addWidget(pause_);
    controls->addWidget(clear_button_);
    controls->addStretch(1);
    column->addLayout(controls);
    column->addWidget(stats_);
    // Plain text, not selectable: a selectable label lays its text out while it is painted
    // and asks for a second paint of the window at every redraw.

    // As the waveform plot: white canvas, dotted grid, one blue curve, explicit redraws.
    plot_->setAutoReplot(false);
    plot_->plotLayout()->setSpacing(0);
    plot_->plotLayout()->setAlignCanvasToScales(true);
    plot_->setCanvasBackground(Qt::white);
    // A redraw is painted with the rest of the screen tick (displays, log), in one pass of
    // the window, not at once in a pass of its own; and straight onto the window, not into
    // a picture of the canvas first that is then copied, since every repaint of the canvas
    // follows a change of what it shows.
    if (auto *canvas = qobject_cast<QwtPlotCanvas *>(plot_->canvas())) {
        canvas->setPaintAttribute(QwtPlotCanvas::ImmediatePaint, false);
        canvas->setPaintAttribute(QwtPlotCanvas::BackingStore, false);
    }
    plot_->setMinimumSize(0, 0);
    plot_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto *grid = new QwtPlotGrid;
    grid->setMajorPen(Qt::gray, 0, Qt::DotLine);
    grid->enableXMin(false);
    grid->enableYMin(false);
    grid->attach(plot_);
    // A cosmetic pen: a polyline of thousands of points is drawn as lines, not stroked as a path.
    QPen curve_pen(QColor(31, 119, 180), 1);
    curve_pen.setCosmetic(true);
    curve_->setPen(curve_pen);
    curve_->setPaintAttribute(QwtPlotCurve::ClipPolygons, true);
    curve_->attach(plot_);
    marks_->attach(plot_);
    QFont axis_font = plot_->axisFont(QwtPlot::xBottom);
    axis_font.setPointSizeF(axis_font.pointSizeF() * 0.9);
    plot_->setAxisFont(QwtPlot::xBottom, axis_font);
    plot_->setAxisFont(QwtPlot::yLeft, axis_font);
    plot_->setAxisScaleDraw(QwtPlot::xBottom, new PlainScaleDraw);
    plot_->setAxisScaleDraw(QwtPlot::yLeft, new PlainScaleDraw);
    set_range_s(30);

    files_ = new PlotExport(
        plot_, QSize(480, 300), {QStringLiteral("trend.png"), QStringLiteral("trend.csv")},
        [this](QTextStream &out) { write_csv(out); }, this);

    for (size_t i = 0; i < ranges_s().size(); ++i)
        range_box_->addItem(QString(), ranges_s()[i]);
    range_box_->setCurrentIndex(1);
    connect(range_box_, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { set_range_s(range_box_->itemData(index).toInt()); });
    connect(pause_, &QPushButton::clicked, this, [this] { set_paused(!paused_); });
    connect(clear_button_, &QPushButton::clicked, this, &ReadingTrend::clear);

    connect(tick_, &ScreenTick::tick, this, &ReadingTrend::tick);
    retext();
}

void ReadingTrend::post_frame(double time_s, const std::array<uint16_t, 4> &values, bool valid)
{
    inbox_.post([&] { frames_waiting_.push_back({time_s, values, valid}); });
}

void ReadingTrend::take_inbox()
{
    std::vector<TrendFrame> frames;
    inbox_.take([&] {
        frames.swap(frames_waiting_);
        return !frames.empty();  // while frames flow, the next tick takes them unwoken
    });
    if (!frames.empty())
        tick_->request();
    if (paused_ || frames.empty())
        return;
    for (const TrendFrame &f : frames)
        ring_.add(f);
    changed_ = true;
}

void ReadingTrend::refresh()
{
    take_inbox();
    if (changed_ && isVisible())
        redraw();
}

void ReadingTrend::tick()
{
    // A long range moves by a pixel column less often than the screen ticks.
    if (since_redraw_.isValid() && since_redraw_.elapsed() < redraw_interval_ms())
        tick_->request();
    else
        refresh();
}

int ReadingTrend::redraw_interval_ms() const
{
    // The time axis moves by one pixel column at most once per redraw.
    const int columns = qMax(1, plot_->canvas()->width());
    return int(range_s_ * 1000 / columns);
}

double ReadingTrend::shown_end() const { return ring_.empty() ? 0.0 : ring_.newest().time_s; }

ReadingStats ReadingTrend::shown_stats() const
{
    const double end = shown_end();
    return ring_.stats(end - range_s_, end, channels_);
}

void ReadingTrend::redraw()
{
    changed_ = false;
    since_redraw_.start();
    ++redraws_;
    const double end = shown_end();
    const int from = ring_.first_at_or_after(end - range_s_);
    const int to = ring_.size();
    const ReadingStats stats = ring_.stats(end - range_s_, end, channels_);
    stats_->setText(stats.count + stats.failed > 0 ? reading_stats_line(stats, language_) : QString());
    if (channels_ != 1)
        return;  // the plot is not shown

    const auto points = trend_points(ring_, from, to, 0, end, range_s_, qMax(1, plot_->canvas()->width()));
    QVector<QPointF> samples;
    samples.reserve(int(points.size()));
    for (const TrendPoint &p : points)
        samples.append(QPointF(p.x, p.y));
    curve_->setSamples(samples);
    marks_->set_range(end, from, to);

    // Autoscaled with a margin; the axis changes only when its rounded bounds do.
    if (stats.count > 0) {
        const ChannelStats &c = stats.channel[0];
        const double margin = qMax(5.0, 0.1 * (c.max - c.min));
        double low = qMax(0.0, c.min - margin), high = c.max + margin, step = 0;
        QwtLinearScaleEngine().autoScale(5, low, high, step);
        if (low != y_low_ || high != y_high_) {
            y_low_ = low;
            y_high_ = high;
            plot_->setAxisScale(QwtPlot::yLeft, low, high, step);
            axes_changed_ = true;
        }
    }
    // The scales' layout (label sizes, border hints) is most of a full replot's cost, and
    // at a stream's redraws the axes seldom change.
    auto *canvas = qobject_cast<QwtPlotCanvas *>(plot_->canvas());
    if (axes_changed_ || !canvas) {
        axes_changed_ = false;
        plot_->replot();
    } else {
        canvas->replot();
    }
}

void ReadingTrend::set_channels(int channels)
{
    channels_ = channels == 4 ? 4 : 1;
    const bool plot_shown = channels_ == 1;
    plot_->setVisible(plot_shown);
    range_box_->setVisible(plot_shown);
    pause_->setVisible(plot_shown);
    clear_button_->setVisible(plot_shown);
    changed_ = true;
    place_stats();
    refresh();
}

void ReadingTrend::set_language(int language)
{
    language_ = language;
    files_->set_language(language);
    retext();
    changed_ = true;
    place_stats();
    refresh();
}

void ReadingTrend::set_range_s(int seconds)
{
    range_s_ = seconds;
    const double step = tick_step(seconds);
    plot_->setAxisScale(QwtPlot::xBottom, -seconds, 0, step);
    axes_changed_ = true;
    const int index = range_box_ ? range_box_->findData(seconds) : -1;
    if (index >= 0)
        range_box_->setCurrentIndex(index);
    changed_ = true;
    if (curve_->plot() && isVisible())
        redraw();
}

void ReadingTrend::set_paused(bool paused)
{
    if (paused)
        take_inbox();  // what came before the click is still shown
    paused_ = paused;
    retext();
    refresh();
}

void ReadingTrend::clear()
{
    inbox_.locked([&] { frames_waiting_.clear(); });
    ring_.clear();
    y_low_ = y_high_ = 0;
    axes_changed_ = true;
    changed_ = true;
    if (isVisible())
        redraw();
    else
        stats_->clear();
}

void ReadingTrend::retext()
{
    for (int i = 0; i < range_box_->count(); ++i)
        range_box_->setItemText(i, own_text(kRangeKeys[i], language_));
    pause_->setText(own_text(paused_ ? u8"继续曲线" : u8"暂停曲线", language_));
    clear_button_->setText(own_text(u8"清除曲线", language_));
    QFont title_font = plot_->axisFont(QwtPlot::xBottom);
    QwtText x_title(own_text(u8"时间s", language_));
    x_title.setFont(title_font);
    plot_->setAxisTitle(QwtPlot::xBottom, x_title);
    QwtText y_title(own_text(u8"距离mm", language_));
    y_title.setFont(title_font);
    plot_->setAxisTitle(QwtPlot::yLeft, y_title);
    axes_changed_ = true;
    range_box_->adjustSize();
}

void ReadingTrend::place_stats()
{
    // The label keeps the height of its widest text, so new figures never move the plot.
    const QString widest = reading_stats_line(widest_stats(channels_), language_);
    const QFontMetrics fm = stats_->fontMetrics();
    stats_->setFixedHeight(
        fm.boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::AlignLeft | Qt::AlignTop, widest).height());
    if (channels_ == 1) {
        stats_->show();
        return;
    }
    // Four channels: one line under the displays where the widest such line fits the
    // room left, else none.
    const int margins = layout()->contentsMargins().top() + layout()->contentsMargins().bottom();
    stats_->setVisible(fm.horizontalAdvance(widest) <= width() && fm.height() + margins <= height());
}

void ReadingTrend::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A label of fixed width and height takes new text without asking the window's
    // layouts to be worked out again: at 100 readings a second that is most of the cost.
    stats_->setFixedWidth(width());
    place_stats();
}

void ReadingTrend::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // What came while hidden is drawn once shown (after the layout has sized the plot).
    changed_ = true;
    QTimer::singleShot(0, this, &ReadingTrend::refresh);
}

void ReadingTrend::write_csv(QTextStream &out) const
{
    out << "time_s";
    for (int c = 1; c <= channels_; ++c)
        out << ",channel" << c;
    out << '\n';
    const double end = shown_end();
    bool first = true;
    double start = 0;
    for (int i = ring_.first_at_or_after(end - range_s_); i < ring_.size(); ++i) {
        const TrendFrame &f = ring_.at(i);
        if (!f.valid)
            continue;
        if (first)
            start = f.time_s;
        first = false;
        out << QString::number(f.time_s - start, 'f', 3);
        for (int c = 0; c < channels_; ++c)
            out << ',' << f.values[size_t(c)];
        out << '\n';
    }
}
