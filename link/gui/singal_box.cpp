#include "link/gui/singal_box.h"

#include "app/gui/main_ui.h"
#include "terminal/trace.h"
#include "protocols/gui/modbus_dialog.h"
#include "terminal/log_format.h"

#include <QDateTime>

SingalBox::SingalBox(MainUi &main, ModbusDialog &modbus_dialog)
    : SingalBoxSignals(&main),
      main_(main),
      modbus_dialog_(modbus_dialog),
      dist_log_(main.textEdit),
      modbus_log_(main.textEdit_2),
      com_log_(main.textEdit_3)
{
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
    LogBatch *batch = nullptr;
    const QCheckBox *capture_box = nullptr;
    const QStringList *names = nullptr;
    switch (tab) {
    case 0:
        batch = &dist_log_;
        capture_box = main_.checkBox_2;
        names = &save_dfile_name;
        break;
    case 1:
        batch = &modbus_log_;
        capture_box = main_.checkBox_30;
        names = &save_mfile_name;
        break;
    case 3:
        batch = &com_log_;
        capture_box = main_.checkBox_26;
        names = &save_file_name;
        break;
    default: return;
    }
    const bool raw_text = tab == 3 && !main_.checkBox_3->isChecked();
    const QString line = log_stamp(time, rx_time_save, direction) + (raw_text ? gb18030_text(bytes) : hex_text(bytes));
    const QString file = capture_box->isChecked() && !names->isEmpty() ? names->last() : QString();
    batch->add(line, file);
    if (!flush_timer_.isActive())
        flush_timer_.start();
}

void SingalBox::flush_logs()
{
    dist_log_.flush();
    modbus_log_.flush();
    com_log_.flush();
}

void SingalBox::process_status(int, int) {}

void SingalBox::baudrate_change(const QString &baud)
{
    const int index = main_.comboBox_2->findText(baud);
    if (index >= 0)
        main_.comboBox_2->setCurrentIndex(index);
}

void SingalBox::program_time(double) {}
void SingalBox::wave_data(const QVector<double> &) {}
void SingalBox::wave_info(const QVariantList &) {}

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
