#pragma once
#include "cli/port_job.h"
#include "wave/wave_evaluation.h"

#include <QImage>
#include <QString>
#include <QVariantList>
#include <QVector>
#include <optional>

struct WaveOptions {
    QString csv_path;  // "-": standard output
    QString png_path;
    int wave_mode = 0;  // 0 auto, 1 compressed, 1000 + page * 320 maximised
};

// wave: the waveform tab's engine for one information record and the waveform that
// follows it, in the chosen view and page, written as CSV and/or drawn into a PNG.
//
// Outcomes: an output file that cannot be created, or one file named for both outputs,
// is bad usage and is found before any port opens; a page past the end of the record is
// the sensor's answer (it may answer with no samples or with its last page), found in
// its reply, and ends as a sensor error. A file that fails while being written, after
// the sensor has answered, leaves a regular file's old contents in place and ends as
// write failed: the capture is lost; an interrupt while a FIFO waits for its reader
// ends it as interrupted.
class WaveJob : public PortJob {
    Q_OBJECT
public:
    explicit WaveJob(const WaveOptions &options);
    void start(SensorLink &link) override;
    void interrupt() override;
    const WaveOptions &options() const { return options_; }

    static constexpr int kImageWidth = 800;
    static constexpr int kImageHeight = 500;

    // The CSV of the window's export (wave_csv): information and echo record as key,value
    // lines with the window's scaling (units in the key), a blank line, then
    // "index,value,time_us" rows.
    static QString csv_text(const WaveIdentity &identity, const QVector<double> &record, const QVector<double> &samples,
                            const QString &view);
    // The plot: the window's fixed 320 x 150 axes with a tick at every division, the
    // curve, and a title with model and distance.
    static QImage plot_image(const WaveIdentity &identity, const QVector<double> &record,
                             const QVector<double> &samples, const QString &view);

    // Why the reply to page `page` of the maximised view is no such page (the record
    // ends before it), in the sensor's terms, or nothing.
    static std::optional<QString> page_refusal(const QVector<double> &record, int samples, int page);

private:
    void record(const QVector<double> &cal_val);
    void answered();
    void cycle_fired(int sent);
    QString view_text() const;

    WaveOptions options_;
    int page_ = 0;  // of the max view
    std::optional<WaveIdentity> info_;
    QVector<double> samples_;
    int answered_at_ = 0;  // the link's command count at the last reply
};
