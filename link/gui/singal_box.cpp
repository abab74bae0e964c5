#include "link/gui/singal_box.h"

#include "app/gui/main_ui.h"
#include "link/tab_table.h"
#include "protocols/gui/modbus_dialog.h"
#include "terminal/gb18030.h"
#include "terminal/log_format.h"
#include "terminal/trace.h"
#include "ui/gui/lcd_digits.h"
#include "ui/gui/notice_line.h"
#include "ui/gui/screen_tick.h"
#include "ui/own_texts.h"

#include <QDateTime>

SingalBox::SingalBox(MainUi &main, ModbusDialog &modbus_dialog)
    : SingalBoxSignals(&main),
      main_(main),
      modbus_dialog_(modbus_dialog),
      dist_log_(main.textEdit),
      modbus_log_(main.textEdit_2),
      com_log_(main.textEdit_3),
      // One wake-up of the GUI thread per batch: it asks for the next screen tick.
      inbox_(this, [&main] { main.screen_tick->request(); })
{
    log_targets_ = {
        {tab_index(TabId::Distance), &dist_log_, main.checkBox_2, &save_dfile_name, "dist", false},
        {tab_index(TabId::Modbus), &modbus_log_, main.checkBox_30, &save_mfile_name, "modbus", false},
        {tab_index(TabId::Assistant), &com_log_, main.checkBox_26, &save_file_name, "com", false},
    };
    for (LogTarget &target : log_targets_) {
        target.batch->set_skip_marker(
            [this](int count) { return own_text(u8"%1行未显示", main_.language_mode).arg(count); });
        LogTarget *t = &target;
        target.batch->set_write_failed(
            [this, t](const FileFailure &failure, const QString &lost) { capture_failed(*t, failure, lost); });
    }
    connect(main.screen_tick, &ScreenTick::tick, this, &SingalBox::flush_logs);

    // The stream's three signals land in the inbox on the emitting thread; the GUI thread
    // takes them at its screen tick (data_display, reflash_com_cnt, tab0_led_display).
    connect(
        this, &SingalBox::singal_com_tr_cnt, this,
        [this](int rx, int tx) {
            inbox_.post([=] {
                rx_shown_ = rx;
                tx_shown_ = tx;
                counters_waiting_ = true;
            });
        },
        Qt::DirectConnection);
    connect(this, &SingalBox::singal_mbtable, this, &SingalBox::table_display);
    connect(
        this, &SingalBox::singal_lcdnum, this,
        [this](int d1, int d2, int d3, int d4) {
            inbox_.post([=] {
                distances_ = {d1, d2, d3, d4};
                distances_waiting_ = true;
            });
        },
        Qt::DirectConnection);
    connect(this, &SingalBox::singal_kgthreshold, this, &SingalBox::kg_threshold_display);
    connect(this, &SingalBox::singal_polarity, this, &SingalBox::kg_polarity_display);
    connect(this, &SingalBox::singal_mb_06_code, this, &SingalBox::mb_send_dialog_display);
    connect(
        this, &SingalBox::singal_comrx, this,
        [this](double time, int count, const QByteArray &bytes, const QString &direction) {
            inbox_.post([&] {
                if (log_bytes_waiting_ + bytes.size() > kMaxWaitingLogBytes) {
                    ++log_events_dropped_;
                    return;
                }
                log_bytes_waiting_ += bytes.size();
                log_events_.push_back({time, count, bytes, direction});
            });
        },
        Qt::DirectConnection);
    connect(this, &SingalBox::singal_text, this, &SingalBox::process_status);
    connect(this, &SingalBox::singal_baud, this, &SingalBox::baudrate_change);
    connect(this, &SingalBox::singal_progarm_time, this, &SingalBox::program_time);
    connect(this, &SingalBox::singal_wave_data, this, &SingalBox::wave_data);
    connect(this, &SingalBox::singal_wave_info, this, &SingalBox::wave_info);
    connect(this, &SingalBox::singal_mb_s_close, this, &SingalBox::mb_send_close);
    connect(this, &SingalBox::singal_fre, this, &SingalBox::fre_display);
}

void SingalBox::take_inbox()
{
    std::vector<LogEvent> events;
    int rx = 0, tx = 0;
    bool counters = false, distances = false;
    std::array<int, 4> d{};
    int dropped = 0;
    bool took = false;
    inbox_.take([&] {
        events.swap(log_events_);
        log_bytes_waiting_ = 0;
        std::swap(dropped, log_events_dropped_);
        std::swap(counters, counters_waiting_);
        std::swap(distances, distances_waiting_);
        rx = rx_shown_;
        tx = tx_shown_;
        d = distances_;
        took = !events.empty() || dropped > 0 || counters || distances;
        return took;  // while a stream flows the next tick takes what comes next, unwoken
    });
    if (took)
        main_.screen_tick->request();
    // Log events first: a counter shown is never ahead of its line.
    for (const LogEvent &e : events)
        data_display(e.time, e.count, e.bytes, e.direction);
    if (dropped > 0)
        say_dropped(dropped);
    if (counters)
        reflash_com_cnt(rx, tx);
    if (distances)
        tab0_led_display(d[0], d[1], d[2], d[3]);
}

void SingalBox::reflash_com_cnt(int rx, int tx)
{
    main_.label_15->setText(QStringLiteral("RX: %1").arg(rx));
    main_.label_14->setText(QStringLiteral("TX: %1").arg(tx));
}

void SingalBox::tab0_led_display(int d1, int d2, int d3, int d4)
{
    // Only the digits that changed are repainted: the large digits are the costliest
    // drawing of the stream.
    const std::array<QLCDNumber *, 4> displays{main_.lcdNumber, main_.lcdNumber_2, main_.lcdNumber_3,
                                               main_.lcdNumber_4};
    const std::array<int, 4> readings{d1, d2, d3, d4};
    for (size_t i = 0; i < displays.size(); ++i)
        show_on_display(displays[i], readings[i]);
}

void SingalBox::data_display(double time, int count, const QByteArray &bytes, const QString &direction)
{
    Q_UNUSED(count)
    ++rx_cnt;
    if (rx_cnt == 1)
        rx_time_save = time;
    const int tab = main_.tabWidget->currentIndex();
    LogTarget *target = log_target(tab);
    if (!target)
        return;
    const bool raw_text = tab == tab_index(TabId::Assistant) && !main_.checkBox_3->isChecked();
    const QString stamp = log_stamp(time, rx_time_save, direction);
    const QString shown = shown_line(stamp, bytes, raw_text);
    if (target->capturing()) {
        // The capture file keeps every byte; the full text is built only for it.
        const bool whole = bytes.size() <= kShownFrameBytes;
        const QString line = whole ? shown : stamp + (raw_text ? gb18030_decode(bytes) : hex_text(bytes));
        target->batch->add(shown, line, target->names->last());
    } else {
        target->batch->add(shown, QString(), QString());
    }
    main_.screen_tick->request();
}

void SingalBox::say_dropped(int frames)
{
    LogTarget *target = log_target(main_.tabWidget->currentIndex());
    if (!target)
        return;
    const QString line = own_text(u8"%1帧未记录", main_.language_mode).arg(frames);
    const bool captured = target->capturing();
    target->batch->add(line, captured ? line : QString(), captured ? target->names->last() : QString());
    main_.screen_tick->request();
}

QString SingalBox::shown_line(const QString &stamp, const QByteArray &bytes, bool raw_text) const
{
    const QByteArray head = bytes.left(kShownFrameBytes);
    QString line = stamp + (raw_text ? gb18030_decode(head) : hex_text(head));
    if (bytes.size() > kShownFrameBytes)
        line += own_text(u8"共%1字节", main_.language_mode).arg(bytes.size());
    return line;
}

bool SingalBox::LogTarget::capturing() const
{
    return capture_box->isChecked() && !names->isEmpty() && !capture_stopped;
}

SingalBox::LogTarget *SingalBox::log_target(int tab)
{
    if (!tab_row(tab).logged)
        return nullptr;
    for (LogTarget &target : log_targets_)
        if (target.tab == tab)
            return &target;
    return nullptr;
}

void SingalBox::flush_logs()
{
    take_inbox();
    dist_log_.flush();
    modbus_log_.flush();
    com_log_.flush();
}

void SingalBox::capture_failed(LogTarget &target, const FileFailure &failure, const QString &first_lost_line)
{
    // Once per tick of the capture box, and nothing waits for an answer: a line in the
    // tab's log and the counter bar's notice, while the log goes on. The file keeps the
    // whole lines it has; the capture stops there, so the notice can say where the file
    // ends (a later line that happened to fit would leave a gap nobody sees).
    if (target.capture_stopped)
        return;
    target.capture_stopped = true;
    // A log line begins with its stamp; a line without one (a marker) stands for itself.
    const int stamp_end = first_lost_line.startsWith(QLatin1Char('[')) ? first_lost_line.indexOf(QLatin1Char(']')) : -1;
    const QString first_lost = stamp_end > 0 ? first_lost_line.left(stamp_end + 1) : first_lost_line.left(40);
    const auto text = [failure, first_lost](int language) {
        return own_text(u8"无法写入数据文件", language)
            .arg(failure.path, file_failure_reason(failure, language), first_lost);
    };
    target.batch->add(text(main_.language_mode), QString(), QString());
    main_.notice_line->say(capture_notice_kind(target.tab), text);
}

QString SingalBox::capture_notice_kind(int tab) { return QStringLiteral("capture %1").arg(tab); }

void SingalBox::baudrate_change(const QString &baud)
{
    const int index = main_.comboBox_2->findText(baud);
    if (index >= 0)
        main_.comboBox_2->setCurrentIndex(index);
}

void SingalBox::new_capture_name(int tab)
{
    flush_logs();  // lines before the change belong to the previous file
    LogTarget &target = *log_target(tab);
    QStringList &names = *target.names;
    // A new tick, or none: what the previous tick could not write is no longer news.
    target.capture_stopped = false;
    main_.notice_line->withdraw(capture_notice_kind(tab));
    if (target.capture_box->isChecked()) {
        names.append(capture_file_name(QLatin1String(target.prefix), QDateTime::currentDateTime()));
        trace(names.join(QStringLiteral(", ")));
    } else {
        names.clear();
    }
}

void SingalBox::save_dist_data_file() { new_capture_name(tab_index(TabId::Distance)); }
void SingalBox::save_modbus_file() { new_capture_name(tab_index(TabId::Modbus)); }
void SingalBox::save_data_file() { new_capture_name(tab_index(TabId::Assistant)); }

void SingalBox::clean_dist_edit()
{
    flush_logs();  // waiting lines still reach their capture file
    main_.textEdit->clear();
}

void SingalBox::clean_modbus_edit()
{
    flush_logs();
    main_.textEdit_2->clear();
}

void SingalBox::clean_rx()
{
    flush_logs();
    main_.textEdit_3->clear();
}
