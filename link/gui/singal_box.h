#pragma once
#include "link/singal_signals.h"
#include "terminal/gui/log_batch.h"
#include "ui/gui/batched_inbox.h"

#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

class MainUi;
class ModbusDialog;
class QCheckBox;

// The bridge from the link worker to the window: each signal is connected to one of
// the slots below, which run on the GUI thread. It also keeps the display state of
// the traffic logs.
class SingalBox : public SingalBoxSignals {
    Q_OBJECT
public:
    SingalBox(MainUi &main, ModbusDialog &modbus_dialog);

    int rx_cnt = 0;               // log events displayed since start
    double rx_time_save = 0.1;    // log time reference: time of the first event
    QStringList save_file_name;   // capture files of tab 3 (last in use)
    QStringList save_dfile_name;  // capture files of tab 0
    QStringList save_mfile_name;  // capture files of tab 1
    int product_typel = 1;        // product sub-type from the last echo information
    int product_typeh = 1;        // product family from the last echo information (field scaling)

    // The upgrade tab's displays (set by the application).
    std::function<void(int, int)> show_upgrade_status;
    std::function<void(double)> show_program_time;

    // Whether a frequency operation runs now (set by the application): the frequency
    // display gives the buttons back once it has ended.
    std::function<int()> frequency_running;

    // Capture boxes ticked or unticked, and the clear buttons of tabs 0, 1 and 3.
    void save_dist_data_file();
    void save_modbus_file();
    void save_data_file();
    void clean_dist_edit();
    void clean_modbus_edit();
    void clean_rx();

    // Takes in what the link has posted (log events, counters, readings), shows the latest
    // counters and readings, shows everything waiting in the log boxes and appends it to
    // the capture files. Run at each screen tick, and before a change that must not mix
    // the lines before it with those after (a new capture file, a cleared box).
    void flush_logs();

    // A stream is shown in batches at the window's screen tick (like a serial terminal),
    // and the link's posts wake the GUI thread once per batch, not per frame: the cost of
    // a stream barely grows with its frame rate.

    // What waits for the GUI thread is bounded: a line that delivers faster than the window
    // can show (a pseudo-terminal at full speed) drops frames, and the current tab's log and
    // capture file say how many, rather than the program growing without end.
    static constexpr qint64 kMaxWaitingLogBytes = 16 * 1024 * 1024;

public slots:
    void reflash_com_cnt(int rx, int tx);
    void table_display(int row, int column, const QString &text);
    void tab0_led_display(int d1, int d2, int d3, int d4);
    void kg_threshold_display(int state);
    void kg_polarity_display(int state);
    void mb_send_dialog_display(const QString &status);
    void data_display(double time, int count, const QByteArray &bytes, const QString &direction);
    void process_status(int download_status, int query_status);
    void baudrate_change(const QString &baud);
    void program_time(double seconds);
    void wave_data(const QVector<double> &record);
    void wave_info(const QVariantList &record);
    void mb_send_close();
    void fre_display(int succ, int fail, int step, int state, int frequency, int run_mode);

private:
    struct LogTarget;
    void new_capture_name(int tab);
    void say_dropped(int frames);
    // The kind of the counter bar's notice about a tab's capture file.
    static QString capture_notice_kind(int tab);
    void capture_failed(LogTarget &target, const FileFailure &failure, const QString &first_lost_line);
    QString shown_line(const QString &stamp, const QByteArray &bytes, bool raw_text) const;

    MainUi &main_;
    ModbusDialog &modbus_dialog_;
    LogBatch dist_log_;
    LogBatch modbus_log_;
    LogBatch com_log_;

    // What the link posts, from any thread, waiting for the screen timer (under the inbox's lock).
    struct LogEvent {
        double time;
        int count;
        QByteArray bytes;
        QString direction;
    };
    void take_inbox();
    BatchedInbox inbox_;
    std::vector<LogEvent> log_events_;
    qint64 log_bytes_waiting_ = 0;
    int log_events_dropped_ = 0;
    int rx_shown_ = 0, tx_shown_ = 0;
    bool counters_waiting_ = false;
    std::array<int, 4> distances_{};
    bool distances_waiting_ = false;

    // The log box, capture box and capture file names of each logged tab.
    struct LogTarget {
        int tab;
        LogBatch *batch;
        const QCheckBox *capture_box;
        QStringList *names;
        const char *prefix;
        bool capture_stopped;    // the current tick's file could not be written: said, and no more lines go to it
        bool capturing() const;  // lines go to the last file named
    };
    LogTarget *log_target(int tab);
    std::vector<LogTarget> log_targets_;
};
