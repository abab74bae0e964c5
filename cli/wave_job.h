#pragma once
#include "cli/cli_options.h"
#include "cli/port_job.h"

#include <QImage>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <optional>

// wave: the waveform tab's engine for one information record and the waveform that
// follows it, in the chosen view and page, written as CSV and/or drawn into a PNG.
//
// Exit codes: an output file that cannot be created is bad usage (2) and is found
// before anything is sent; a page past the end of the record is bad usage too. A file
// that fails while being written, after the sensor has answered, leaves the old file
// in place and ends with 6: the capture is lost, the call must be repeated.
class WaveJob : public PortJob {
    Q_OBJECT
public:
    explicit WaveJob(const CliOptions &options);
    void start(SensorLink &link) override;
    void interrupt() override;

    static constexpr int kImageWidth = 800;
    static constexpr int kImageHeight = 500;

    // The CSV: information and echo record as key,value lines with the window's scaling
    // (units in the key), a blank line, then "index,amplitude" rows. x is the sample
    // index within the shown window and amplitude the sample value, as the window's
    // plot has them; division_us and division_mv give one division (20 samples across,
    // 10 units up) in time and voltage.
    static QString csv_text(const QVariantList &info, const QVector<double> &record, const QVector<double> &samples,
                            const QString &view);
    // The plot: the window's fixed 320 x 150 axes with a tick at every division, the
    // curve, and a title with model and distance.
    static QImage plot_image(const QVariantList &info, const QVector<double> &record, const QVector<double> &samples,
                             const QString &view);

    // Why `path` cannot be written (its folder is missing or refuses a new file), or nothing.
    static std::optional<QString> unwritable(const QString &path);

private:
    void record(const QVector<double> &cal_val);
    void answered();
    void cycle_fired(int sent);
    QString view_text() const;

    CliOptions options_;
    int page_ = 0;  // of the max view
    std::optional<QVariantList> info_;
    QVector<double> samples_;
    int answered_at_ = 0;  // the link's command count at the last reply
};
