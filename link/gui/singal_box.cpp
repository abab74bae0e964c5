#include "link/gui/singal_box.h"

#include "app/gui/main_ui.h"
#include "link/tab_table.h"
#include "protocols/gui/modbus_dialog.h"
#include "terminal/gb18030.h"
#include "terminal/log_format.h"
#include "terminal/trace.h"

#include <QDateTime>

SingalBox::SingalBox(MainUi &main, ModbusDialog &modbus_dialog)
    : SingalBoxSignals(&main),
      main_(main),
      modbus_dialog_(modbus_dialog),
      dist_log_(main.textEdit),
      modbus_log_(main.textEdit_2),
      com_log_(main.textEdit_3)
{
    log_targets_ = {
        {tab_index(TabId::Distance), &dist_log_, main.checkBox_2, &save_dfile_name},
        {tab_index(TabId::Modbus), &modbus_log_, main.checkBox_30, &save_mfile_name},
        {tab_index(TabId::Assistant), &com_log_, main.checkBox_26, &save_file_name},
    };
    flush_timer_.setSingleShot(true);
    flush_timer_.setInterval(0);
    connect(&flush_timer_, &QTimer::timeout, this, &SingalBox::flush_logs);

    connect(this, &SingalBox::singal_com_tr_cnt, this, &SingalBox::reflash_com_cnt);
    connect(this, &SingalBox::singal_mbtable, this, &SingalBox::table_display);
    connect(this, &SingalBox::singal_lcdnum, this, &SingalBox::tab0_led_display);
    connect(this, &SingalBox::singal_kgthreshold, this, &SingalBox::kg_threshold_display);
    connect(this, &SingalBox::singal_polarity, this, &SingalBox::kg_polarity_display);
    connect(this, &SingalBox::singal_mb_06_code, this, &SingalBox::mb_send_dialog_display);
    connect(this, &SingalBox::singal_comrx, this, &SingalBox::data_display);
    connect(this, &SingalBox::singal_text, this, &SingalBox::process_status);
    connect(this, &SingalBox::singal_baud, this, &SingalBox::baudrate_change);
    connect(this, &SingalBox::singal_progarm_time, this, &SingalBox::program_time);
    connect(this, &SingalBox::singal_wave_data, this, &SingalBox::wave_data);
    connect(this, &SingalBox::singal_wave_info, this, &SingalBox::wave_info);
    connect(this, &SingalBox::singal_mb_s_close, this, &SingalBox::mb_send_close);
    connect(this, &SingalBox::singal_fre, this, &SingalBox::fre_display);
}

void SingalBox::reflash_com_cnt(int rx, int tx)
{
    main_.label_15->setText(QStringLiteral("RX: %1").arg(rx));
    main_.label_14->setText(QStringLiteral("TX: %1").arg(tx));
}

void SingalBox::tab0_led_display(int d1, int d2, int d3, int d4)
{
    main_.lcdNumber->display(d1);
    main_.lcdNumber_2->display(d2);
    main_.lcdNumber_3->display(d3);
    main_.lcdNumber_4->display(d4);
}

void SingalBox::data_display(double time, int count, const QByteArray &bytes, const QString &direction)
{
    Q_UNUSED(count)
    ++rx_cnt;
    if (rx_cnt == 1)
        rx_time_save = time;
    const int tab = main_.tabWidget->currentIndex();
    const LogTarget *target = log_target(tab);
    if (!target)
        return;
    const bool raw_text = tab == tab_index(TabId::Assistant) && !main_.checkBox_3->isChecked();
    const QString line =
        log_stamp(time, rx_time_save, direction) + (raw_text ? gb18030_decode(bytes) : hex_text(bytes));
    const QString file =
        target->capture_box->isChecked() && !target->names->isEmpty() ? target->names->last() : QString();
    target->batch->add(line, file);
    if (!flush_timer_.isActive())
        flush_timer_.start();
}

const SingalBox::LogTarget *SingalBox::log_target(int tab) const
{
    if (!tab_row(tab).logged)
        return nullptr;
    for (const LogTarget &target : log_targets_)
        if (target.tab == tab)
            return &target;
    return nullptr;
}

void SingalBox::flush_logs()
{
    dist_log_.flush();
    modbus_log_.flush();
    com_log_.flush();
}

void SingalBox::baudrate_change(const QString &baud)
{
    const int index = main_.comboBox_2->findText(baud);
    if (index >= 0)
        main_.comboBox_2->setCurrentIndex(index);
}

void SingalBox::new_capture_name(const QCheckBox *box, QStringList &names, const QString &prefix)
{
    if (box->isChecked()) {
        names.append(capture_file_name(prefix, QDateTime::currentDateTime()));
        trace(names.join(QStringLiteral(", ")));
    } else {
        names.clear();
    }
}

void SingalBox::save_dist_data_file()
{
    flush_logs();  // lines before the change belong to the previous file
    new_capture_name(main_.checkBox_2, save_dfile_name, QStringLiteral("dist"));
}

void SingalBox::save_modbus_file()
{
    flush_logs();
    new_capture_name(main_.checkBox_30, save_mfile_name, QStringLiteral("modbus"));
}

void SingalBox::save_data_file()
{
    flush_logs();
    new_capture_name(main_.checkBox_26, save_file_name, QStringLiteral("com"));
}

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
