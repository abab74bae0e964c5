/*
 * Captures one echo waveform from a sensor and writes it as CSV, as a PNG plot or as both.
 * read_wave() settles the view, the page and the output paths before a port opens. start() sets
 * the view under the link state lock and turns sending on. The identity and the samples then
 * arrive by separate signals and wait in info_ and samples_ until the evaluation record comes;
 * record() puts the three together, writes the files and ends the job. Each reply resets the count
 * from which cycle_fired() measures the sensor's silence.
 */
#include "cli/wave_job.h"

#include "cli/output_file.h"
#include "cli/sensor_link.h"
#include "cli/subcommand.h"
#include "protocols/escaped_text.h"
#include "ui/language_page.h"
#include "wave/wave_axes.h"
#include "wave/wave_csv.h"
#include "wave/wave_darw.h"
#include "wave/wave_view.h"

#include <QBuffer>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kLanguage = English;

// The waveform tab asks every half second; an information request and a waveform
// request in turn. Five unanswered requests in a row mean no sensor is listening.
constexpr int kWaveMaxUnanswered = 5;

// Only zero bytes at the end are cut; one in the middle is left to escaped_text(). A model of
// nothing but zeros becomes an empty text.
QString model_of(const WaveIdentity &id)
{
    QByteArray bytes = id.model;
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return escaped_text(bytes);
}

// The evaluation of an echo record, scaled for the sensor of `identity`.
std::optional<WaveEvaluation> evaluation_of(const WaveIdentity &identity, const QVector<double> &record)
{
    return wave_evaluation(record, identity.family, identity.subtype);
}

// The highest page whose request fits: the view mode travels in 16 bits.
constexpr int kLastRequestablePage = (0xFFFF - kWaveMaxMode) / 320;

CommandPlan read_wave(const OptionReader &reader, const CommonOptions &common)
{
    WaveOptions o;
    o.csv_path = reader.value("csv");
    o.png_path = reader.value("png");
    if (o.csv_path.isEmpty() && o.png_path.isEmpty())
        return CommandPlan::refuse(QStringLiteral("wave needs --csv FILE or --png FILE"));
    const QString view = reader.is_set("view") ? reader.value("view") : QStringLiteral("auto");
    int page = 0;
    if (auto e = reader.whole("page", 0, kLastRequestablePage, page))
        return CommandPlan::refuse(*e);
    // One number carries both view and page: 0 is auto, 1 is compressed, and from kWaveMaxMode up
    // it is the max view with 320 added per page. Page 3 gives kWaveMaxMode + 960.
    if (view == QLatin1String("auto"))
        o.wave_mode = 0;
    else if (view == QLatin1String("compressed"))
        o.wave_mode = 1;
    else if (view == QLatin1String("max"))
        o.wave_mode = kWaveMaxMode + page * 320;
    else
        return CommandPlan::refuse(QStringLiteral("--view must be auto, compressed or max, not \"%1\"").arg(view));
    // Tests whether the option was given, not its value, so "--page 0" with another view is
    // refused too.
    if (reader.is_set("page") && view != QLatin1String("max"))
        return CommandPlan::refuse(QStringLiteral("--page belongs to --view max"));
    // One pair of output files per call.
    if (common.ports.size() > 1)
        return CommandPlan::refuse(QStringLiteral("wave takes one --port"));
    const QString out = QString::fromLatin1(kStandardOutput);
    // The checks below compare what output_identity() returns, not the text as typed. An option
    // not given stays an empty string.
    const QString csv = o.csv_path.isEmpty() ? QString() : output_identity(o.csv_path);
    const QString png = o.png_path.isEmpty() ? QString() : output_identity(o.png_path);
    if (csv == out && png == out)
        return CommandPlan::refuse(QStringLiteral("--csv and --png cannot both go to standard output"));
    // JSON events go to standard output as well, and the bytes of a file among them would break
    // the stream of objects.
    if (common.json && (csv == out || png == out))
        return CommandPlan::refuse(QStringLiteral("--json and a file on standard output (-) exclude each other"));
    // Written one after the other into one file, the plot would replace the samples.
    if (!csv.isEmpty() && csv == png)
        return CommandPlan::refuse(QStringLiteral("--csv and --png name the same file (%1)").arg(csv));
    // Tested before the port opens, so that a path known to be unwritable does not cost a capture.
    for (const QString &path : {o.csv_path, o.png_path}) {
        if (path.isEmpty())
            continue;
        if (const auto why = output_unwritable(path))
            return CommandPlan::refuse(*why);
    }
    CommandPlan plan;
    plan.make_job = [o] { return std::make_unique<WaveJob>(o); };
    return plan;
}

}  // namespace

const Subcommand &wave_command()
{
    static const Subcommand row{
        "wave",
        "",
        "Capture one information record and one echo waveform (--csv, --png).",
        true,
        true,
        {
            {"csv", "FILE",
             "Write the sensor's identity and echo evaluation (key,value lines), a blank line, then the samples "
             "(index,value,time_us) as CSV; - for standard output."},
            {"png", "FILE", "Draw the waveform into an 800x500 PNG image; - for standard output."},
            {"view", "VIEW",
             "auto or compressed (the whole record in 320 points) or max (320 raw samples a page); default auto."},
            {"page", "N", "Page of the max view, from 0 (default 0) to 201."},
        },
        {},
        &read_wave,
    };
    return row;
}

WaveJob::WaveJob(const WaveOptions &options) : options_(options) {}

// The same text labels the CSV and the plot. page_ gets its value in start(), so the max view can
// be named only after that.
QString WaveJob::view_text() const
{
    if (options_.wave_mode == 0)
        return QStringLiteral("auto");
    if (options_.wave_mode == 1)
        return QStringLiteral("compressed");
    return QStringLiteral("max page %1").arg(page_);
}

// Tells whether the sensor answered with the page that was asked for: none if it did, otherwise
// the line for the user. The reply carries no page number here, so the page is worked out from
// where its window starts. A record too short to hold the window's end cannot be judged and
// passes.
std::optional<QString> WaveJob::page_refusal(const QVector<double> &record, int samples, int page)
{
    using namespace wave_entry;
    if (record.size() <= window_end)
        return std::nullopt;
    const double start = record[window_start], span = record[record_span];
    // The test for samples also guards the division below. No samples, or a window starting at or
    // past the span, means that the page lies beyond the record.
    if (samples > 0 && start < span) {
        // The sensor may answer a page past its record with its last one: the window
        // starts before where this page would.
        const double sample = (record[window_end] - start) / samples;
        // Half a sample of slack absorbs rounding. With a window from 640 to 960 and 320 samples,
        // one sample is 1 wide: page 2 should start at 640, and 640.5 passes. If page 5 was asked
        // for, 640.5 is below 1600 and the page is refused.
        if (start + sample / 2 >= page * 320 * sample)
            return std::nullopt;
        // Pages count from 0, hence the minus one. A span of 1000 with samples 1 wide gives 1000 /
        // 320 = 3.125, rounded up to 4 pages, so the last is page 3.
        const int last = int(std::ceil(span / sample / 320)) - 1;
        return QStringLiteral("the sensor has no page %1: it answered with its last page, %2").arg(page).arg(last);
    }
    return QStringLiteral("the sensor has no page %1: its record ends before it").arg(page);
}

QString WaveJob::csv_text(const WaveIdentity &identity, const QVector<double> &record, const QVector<double> &samples,
                          const QString &view)
{
    const auto evaluation = evaluation_of(identity, record);
    // record() evaluates the same data before it calls this, so the empty text does not arise on
    // that path.
    if (!evaluation)
        return {};
    return wave_csv(WaveCapture{identity, evaluation, samples, view});
}

QImage WaveJob::plot_image(const WaveIdentity &identity, const QVector<double> &record, const QVector<double> &samples,
                           const QString &view)
{
    // The plot can do without an evaluation: the title is then the model alone, and the subtitle
    // leaves out flight time and window.
    const auto evaluation = evaluation_of(identity, record);
    const auto echo = evaluation ? std::optional<WaveEchoTexts>(wave_echo_texts(*evaluation, kLanguage)) : std::nullopt;
    QImage image(kImageWidth, kImageHeight, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before anything is drawn.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    // Sizes in pixels keep the text in proportion to the fixed image, whatever the screen's
    // resolution.
    font.setPixelSize(13);
    p.setFont(font);

    // The window's axes: a page of points across, the plot's height in sample units up.
    const int width_points = kWavePlotWidthPoints;
    const int height_units = kWavePlotHeightUnits;
    // The margins hold the amplitude labels on the left, two title lines above and the sample
    // labels below. An 800x500 image leaves a plot of 716x388 pixels.
    const QRectF area(60, 56, kImageWidth - 60 - 24, kImageHeight - 56 - 56);
    // Maps a sample index and an amplitude to pixels. Image rows count downwards, so the height is
    // taken from the bottom edge: amplitude 0 lies on it and height_units on the top edge.
    const auto at = [&](double x, double y) {
        return QPointF(area.left() + x * area.width() / width_points, area.bottom() - y * area.height() / height_units);
    };

    QFont title_font = font;
    title_font.setPixelSize(17);
    title_font.setBold(true);
    p.setFont(title_font);
    const QString model = model_of(identity);
    const QString title = echo ? QStringLiteral("%1 - distance %2").arg(model, echo->distance) : model;
    p.drawText(QRectF(0, 6, kImageWidth, 24), Qt::AlignCenter, title);
    p.setFont(font);
    QString subtitle = QStringLiteral("view %1, %2 samples").arg(view).arg(samples.size());
    if (echo) {
        subtitle += QStringLiteral(", flight time %1, window from %2us")
                        .arg(echo->flight_time, wave_number_text(evaluation->start_time_us, evaluation->quartered));
        if (echo->div)
            subtitle += QStringLiteral("  ") + *echo->div;
    }
    p.drawText(QRectF(0, 30, kImageWidth, 20), Qt::AlignCenter, subtitle);

    // Grid and ticks at every division, labelled in sample units as the CSV has them.
    const QFontMetrics metrics(font);
    // The upper bound is included, so the right edge gets its line and label when the width is a
    // multiple of the division. Pen width 0 draws one pixel wide.
    for (int x = 0; x <= width_points; x += kWaveXDivisionPoints) {
        p.setPen(QPen(Qt::gray, 0, Qt::DotLine));
        p.drawLine(at(x, 0), at(x, height_units));
        p.setPen(Qt::black);
        p.drawLine(at(x, 0), at(x, 0) + QPointF(0, 5));
        const QString label = QString::number(x);
        p.drawText(QRectF(at(x, 0).x() - 30, area.bottom() + 7, 60, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                   label);
    }
    for (int y = 0; y <= height_units; y += kWaveYDivisionUnits) {
        p.setPen(QPen(Qt::gray, 0, Qt::DotLine));
        p.drawLine(at(0, y), at(width_points, y));
        p.setPen(Qt::black);
        p.drawLine(at(0, y), at(0, y) - QPointF(5, 0));
        p.drawText(QRectF(0, at(0, y).y() - metrics.height() / 2.0, area.left() - 8, metrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(y));
    }
    p.setPen(Qt::black);
    p.drawRect(area);
    p.drawText(QRectF(area.left(), kImageHeight - 24, area.width(), 20), Qt::AlignCenter, QStringLiteral("sample"));
    // The label is drawn in turned coordinates around the middle of the axis, so its rectangle is
    // as long as the plot is high. Without the restore, the curve would be turned as well.
    p.save();
    p.translate(14, area.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-area.height() / 2, -10, area.height(), 20), Qt::AlignCenter, QStringLiteral("amplitude"));
    p.restore();

    // The curve; as in the window, what lies beyond the axes is cut off.
    QPolygonF curve;
    curve.reserve(samples.size());
    for (int i = 0; i < samples.size(); ++i)
        curve << at(i, samples[i]);
    // Clipping starts only now, because the titles, ticks and labels lie outside the plot area.
    p.setClipRect(area);
    p.setPen(QPen(QColor(31, 119, 180), 1.5));
    p.drawPolyline(curve);
    // The painter must let go of the image before the image is returned.
    p.end();
    return image;
}

void WaveJob::start(SensorLink &link)
{
    link_ = &link;
    connect(&link.bridge, &SingalBoxSignals::singal_wave_info, this, [this](const QVariantList &info) {
        // An information reply counts as an answer even when no identity can be read from it; an
        // identity read earlier then stays.
        answered();
        if (const auto identity = wave_identity(info))
            info_ = identity;
    });
    // record() takes the samples from here, so this signal has to arrive before the
    // singal_wave_data of the same waveform.
    connect(&link.bridge, &SingalBoxSignals::wave_refresh, this,
            [this](const QVector<double> &, const QVector<double> &y) { samples_ = y; });
    connect(&link.bridge, &SingalBoxSignals::singal_wave_data, this, [this](const QVector<double> &cal_val) {
        answered();
        record(cal_val);
    });
    connect(&link.bridge, &SingalBoxSignals::singal_com_tr_cnt, this, [this](int, int sent) { cycle_fired(sent); });
    link.select_tab(TabId::Wave);
    // As the view buttons set it: the view, then Next until the page is reached.
    link.with_state([this](LinkState &s) {
        if (options_.wave_mode == 0) {
            wave_mode_0(s.wave);
        } else if (options_.wave_mode == 1) {
            wave_mode_1(s.wave);
        } else {
            wave_mode_2(s.wave);
            // For page 2 this runs until wave_mode reaches kWaveMaxMode + 640. page_ then takes
            // the count the wave state itself keeps, which page_refusal() and view_text() use.
            while (s.wave.wave_mode < options_.wave_mode)
                wave_forward(s.wave, true, 0);
            page_ = s.wave.wave_ctrl_cnt;
        }
    });
    // Taken before sending starts, so that requests written earlier on this port do not count as
    // unanswered.
    answered_at_ = link.sent_count();
    link.set_sending(true);
}

void WaveJob::answered() { answered_at_ = link_->sent_count(); }

void WaveJob::cycle_fired(int sent)
{
    // The request just counted may still get its reply, so the limit must be exceeded, not only
    // reached. After an answer at count 10, count 15 goes on and count 16 ends the job, with
    // requests 11 to 15 unanswered.
    if (!ended() && sent - answered_at_ > kWaveMaxUnanswered)
        end(Outcome::no_reply,
            QStringLiteral("no reply to %1 information or waveform requests").arg(kWaveMaxUnanswered));
}

void WaveJob::record(const QVector<double> &cal_val)
{
    // A waveform before the information record cannot be labelled; the next one can.
    const auto evaluation = info_ ? evaluation_of(*info_, cal_val) : std::nullopt;
    // Sending is still on at this return, so a later waveform gets its turn. A signal that comes
    // after the job has ended writes nothing.
    if (ended() || !evaluation)
        return;
    // Stopped before the files are written, so that no new command cycle is wanted meanwhile.
    link_->set_sending(false);
    // Where the record ends only the sensor's reply tells: the request has gone out, so
    // this is the sensor's answer, not a usage error.
    if (options_.wave_mode >= kWaveMaxMode) {
        if (const auto why = page_refusal(cal_val, samples_.size(), page_))
            return end(Outcome::sensor_error, *why);
    }
    // Comes after the page check: in the max view, no samples can mean a page past the record, and
    // page_refusal() says that more exactly.
    if (samples_.isEmpty())
        return end(Outcome::mismatch, QStringLiteral("the sensor sent a waveform without samples"));
    QStringList written;
    // An interrupt during a write is kept apart from a failed write, so the job ends with the
    // matching outcome.
    const auto fail = [this](const OutputFailure &failure) {
        end(failure.interrupted ? Outcome::interrupted : Outcome::write_failed, failure.why);
    };
    if (!options_.csv_path.isEmpty()) {
        // The CSV goes first. If the PNG then fails, the CSV stays written, but neither the result
        // line nor the event is emitted.
        if (const auto failed =
                write_output(options_.csv_path, csv_text(*info_, cal_val, samples_, view_text()).toUtf8()))
            return fail(*failed);
        written << options_.csv_path;
    }
    if (!options_.png_path.isEmpty()) {
        // The image is encoded in memory first, so a plot that cannot be encoded leaves the output
        // path untouched.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!plot_image(*info_, cal_val, samples_, view_text()).save(&buffer, "PNG"))
            return end(Outcome::write_failed, QStringLiteral("cannot draw %1").arg(options_.png_path));
        if (const auto failed = write_output(options_.png_path, png))
            return fail(*failed);
        written << options_.png_path;
    }
    const QString model = model_of(*info_);
    // Standard output that carries a file carries nothing else.
    if (std::none_of(written.begin(), written.end(), output_is_standard_output))
        emit output(QStringLiteral("%1: distance %2, %3 samples -> %4")
                        .arg(model, wave_echo_texts(*evaluation, kLanguage).distance)
                        .arg(samples_.size())
                        .arg(written.join(QLatin1Char(' '))));
    QJsonObject fields{{QStringLiteral("event"), QStringLiteral("wave")},
                       {QStringLiteral("model"), model},
                       {QStringLiteral("distance_mm"), qint64(evaluation->distance_mm)},
                       {QStringLiteral("samples"), samples_.size()}};
    // A path appears in the event only when that file was asked for, so a reader must allow for
    // either key being absent.
    if (!options_.csv_path.isEmpty())
        fields.insert(QStringLiteral("csv"), options_.csv_path);
    if (!options_.png_path.isEmpty())
        fields.insert(QStringLiteral("png"), options_.png_path);
    emit event(fields);
    // The ending comes last, after the result line and the event have been emitted.
    end(Outcome::ok, QStringLiteral("%1 samples").arg(samples_.size()));
}

void WaveJob::interrupt() { end(Outcome::interrupted, QStringLiteral("interrupted")); }
