#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVector>

// The signals through which code on either thread hands a display change to the
// window. The link layer emits them; the GUI's SingalBox derives from this class and
// connects each signal to its own slot. Payloads are copies, so the emitter may
// reuse its buffers at once.
class SingalBoxSignals : public QObject {
    Q_OBJECT
public:
    explicit SingalBoxSignals(QObject *parent = nullptr);

signals:
    void singal_com_tr_cnt(int rx, int tx);
    void singal_mbtable(int row, int column, const QString &text);
    void singal_lcdnum(int d1, int d2, int d3, int d4);
    void singal_kgthreshold(int state);
    void singal_polarity(int state);
    void singal_mb_06_code(const QString &status);
    void singal_comrx(double time, int count, const QByteArray &bytes, const QString &direction);
    void singal_text(int download_status, int query_status);
    void singal_baud(const QString &baud);
    void singal_progarm_time(double seconds);
    void singal_wave_data(const QVector<double> &record);
    void singal_wave_info(const QVariantList &record);
    void singal_mb_s_close();
    void singal_fre(int succ, int fail, int step, int state, int frequency, int run_mode);
    // Every frame closed on tab 0, with its time on the link clock: its readings when it
    // passed the mode's check (zeros beyond the mode's channels), else valid false.
    void singal_trend_frame(double time, int d1, int d2, int d3, int d4, bool valid);

    // Carried to the main window's progress signal and to the waveform plot.
    void progressChanged(int percent);
    void wave_refresh(const QVector<double> &x, const QVector<double> &y);
};
