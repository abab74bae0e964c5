/*
 * Connects the upgrade tab's widgets to the download engine kept in LinkState. A handler gathers
 * the widget values into a request, arms or stops the engine inside with_state(), and copies the
 * statuses out in the same call. With the lock released it sets CMD_Send_Falg and redraws through
 * process_status(). The button captions written there are also state: the next press reads them
 * back to choose between start and stop.
 */
#include "upgrade/gui/upgrade_controls.h"

#include "app/gui/main_ui.h"
#include "link/com_rev_data.h"
#include "link/link_clock.h"
#include "link/link_flags.h"
#include "link/singal_signals.h"
#include "link/tab_table.h"
#include "link/uart_com.h"
#include "ui/language_page.h"
#include "ui/own_texts.h"
#include "upgrade/upgrade_jobs.h"
#include "upgrade/upgrade_texts.h"

#include <QFileDialog>
#include <QFileInfo>

// Only references are kept, so the four objects must outlive this one.
UpgradeControls::UpgradeControls(MainUi &main, UartCom &uart, ComRevData &rev, SingalBoxSignals &bridge)
    : main_(main),
      uart_(uart),
      rev_(rev),
      bridge_(bridge)
{
}

bool UpgradeControls::download_running() const
{
    // The caption is the running flag: it has to equal the stop text in the current language, so a
    // change to the wording or the language must reach both sides of this comparison.
    return main_.pushButton_28->text() == ui_text(QStringLiteral("停止"), main_.language_mode);
}

int UpgradeControls::speed_slider() const
{
    // A disabled slider gives -1 in place of its position, so a leftover position is not passed on
    // as a choice.
    return main_.horizontalSlider->isEnabled() ? main_.horizontalSlider->value() : -1;
}

void UpgradeControls::getfile()
{
    // The last argument carries the chosen filter in and out, so the next dialog opens with the
    // same one.
    const QString path =
        QFileDialog::getOpenFileName(&main_, QStringLiteral("选择文件"), main_.fileware_path,
                                     QStringLiteral("Bin files(*.bin);;All Files(*)"), &main_.openfile_name.second);
    if (path.isEmpty())
        return;  // cancelled: nothing changes
    main_.openfile_name.first = path;
    main_.lineEdit_24->setText(path);
    main_.fileware_path = QFileInfo(path).absolutePath();
}

void UpgradeControls::paogram_start_time()
{
    const double now = link_now();
    rev_.with_state([now](LinkState &s) { s.start_program_time = now; });
    main_.label_29->setText(ui_text(QStringLiteral("烧录耗时"), main_.language_mode));
}

void UpgradeControls::program_update()
{
    // Runs before the branch, so a press that stops a download also resets the start time and the
    // label.
    paogram_start_time();
    if (download_running())
        stop_button();
    else
        button_clicked_process();
}

void UpgradeControls::refuse(const QString &why) { main_.label_24->setText(why); }

void UpgradeControls::button_clicked_process()
{
    DownloadRequest request;
    request.file_path = main_.lineEdit_24->text();
    // Read once, here: a FIFO or a device is refused without being opened, so nothing
    // waits on the GUI thread, and the packets are cut from these very bytes.
    if (!request.file_path.isEmpty())
        request.image = read_firmware_image(request.file_path);
    request.address_text = main_.lineEdit_26->text();
    request.packet_len = main_.comboBox_6->currentText().toInt();
    request.connection_baud = main_.comboBox_2->currentText().toInt();
    // Both the port object and the shared flag must say open before the request does.
    request.port_open = uart_.is_open() && com_open_flag.load() == 1;
    request.speed_change = main_.checkBox_28->isChecked();
    request.speed_slider = speed_slider();
    request.carry_on = main_.radioButton->isChecked();
    request.now = link_now();
    int sta = 0, sta2 = 0;
    // The statuses are copied under the same lock as the arming, so they belong to this result and
    // not to a later step of the engine.
    const ArmResult result = rev_.with_state([&](LinkState &s) {
        const ArmResult r = arm_download(s.Download_Thread, s.dlfile_app, request);
        sta = s.Download_Thread.downloadTip_sta;
        sta2 = s.Download_Thread.check_ver_sta;
        return r;
    });
    // Returns before process_status(), which writes the same label and would replace the reason.
    if (result == ArmResult::bad_address) {
        refuse(own_text(u8"地址须为0到255的整数", main_.language_mode));
        return;
    }
    if (result == ArmResult::armed) {
        emit main_.progressChanged(0);
        rev_.CMD_Send_Falg = 1;  // after every field of the job is written
    }
    process_status(sta, sta2);
    // The status reads "file opening failed"; the label says what is wrong with the file.
    const QString why = image_problem_text(request.image, main_.language_mode);
    // Has to follow process_status() for the same label: the specific reason then replaces the
    // general status. The other results keep the status line.
    if (result == ArmResult::file_unusable && !why.isEmpty())
        refuse(why);
}

void UpgradeControls::stop_button()
{
    int sta = 0, sta2 = 0;
    rev_.with_state([&](LinkState &s) {
        stop_download(s.Download_Thread);
        sta = s.Download_Thread.downloadTip_sta;
        sta2 = s.Download_Thread.check_ver_sta;
    });
    // Lowered after the engine has been stopped under the lock; arming keeps the same order,
    // engine first and flag second.
    rev_.CMD_Send_Falg = 0;
    process_status(sta, sta2);
}

void UpgradeControls::ver_check_button()
{
    const bool stopping = main_.pushButton_30->text() == ui_text(QStringLiteral("停止"), main_.language_mode);
    QueryRequest request;
    request.address_text = main_.lineEdit_26->text();
    request.packet_len = main_.comboBox_6->currentText().toInt();
    request.connection_baud = main_.comboBox_2->currentText().toInt();
    request.port_open = uart_.is_open() && com_open_flag.load() == 1;
    request.speed_slider = speed_slider();
    request.download_running = download_running();
    int sta = 0, sta2 = 0;
    // Only a start replaces this value. When stopping it stays busy, which is harmless because the
    // chain below tests stopping first.
    ArmResult result = ArmResult::busy;
    rev_.with_state([&](LinkState &s) {
        if (stopping)
            stop_version_query(s.Download_Thread);
        else
            result = arm_version_query(s.Download_Thread, request);
        sta = s.Download_Thread.downloadTip_sta;
        sta2 = s.Download_Thread.check_ver_sta;
    });
    // The two refusals return early so that their text stays in the label; every other outcome
    // goes on to process_status().
    if (stopping)
        rev_.CMD_Send_Falg = 0;
    else if (result == ArmResult::busy)
        return refuse(own_text(u8"下载中不能查询", main_.language_mode));
    else if (result == ArmResult::bad_address)
        return refuse(own_text(u8"地址须为0到255的整数", main_.language_mode));
    else if (result == ArmResult::armed)
        rev_.CMD_Send_Falg = 1;
    process_status(sta, sta2);
}

void UpgradeControls::set_baud_rate_onoff()
{
    // Flips the slider's own state without reading the checkbox, so one extra or missed call would
    // leave the two opposed.
    main_.horizontalSlider->setEnabled(!main_.horizontalSlider->isEnabled());
}

void UpgradeControls::process_status(int sta, int sta2)
{
    const int language = main_.language_mode;
    // Copies the fields out by value, so the widgets below are written without holding the lock.
    // This function takes the lock itself, which is why the handlers call it after their own
    // with_state() has ended.
    const auto [error_sta, sw_ver, requested_baud, strays] = rev_.with_state([](const LinkState &s) {
        const UpdataPro &e = s.Download_Thread;
        return std::make_tuple(e.error_sta, e.sw_ver, e.baud_rate_val2, e.query_strays);
    });
    main_.label_24->setText(download_status_line(sta, error_sta, language, requested_baud));
    main_.pushButton_28->setText(program_button_caption(sta, language));
    main_.label_26->setText(version_label_text(sta2, sw_ver, language, strays > 0));
    main_.pushButton_30->setText(query_button_caption(sta2, language));
}

void UpgradeControls::program_time(double seconds)
{
    main_.label_29->setText(program_time_text(seconds, main_.language_mode));
}

// Sets the flag both ways: with no download shown as running, selecting the tab lowers it.
void UpgradeControls::tab_selected() { rev_.CMD_Send_Falg = download_running() ? 1 : 0; }

void UpgradeControls::port_state_changed()
{
    // Only the closing seen on this tab stops a job: a port closed while another tab was
    // shown leaves it armed, to go on when the port opens again.
    const bool open = com_open_flag.load() != 0;
    const bool closed_now = port_seen_open_ && !open;
    // Updated before the tab is checked, so each closing is noticed once. If the port closes while
    // another tab is shown, this becomes false there, and a later call on the upgrade tab finds
    // closed_now false and leaves the job armed.
    port_seen_open_ = open;
    if (!closed_now || main_.tabWidget->currentIndex() != tab_index(TabId::Upgrade))
        return;
    int sta = 0, sta2 = 0;
    const bool stopped = rev_.with_state([&](LinkState &s) {
        const bool was_running = port_closed_on_upgrade_tab(s.Download_Thread);
        sta = s.Download_Thread.downloadTip_sta;
        sta2 = s.Download_Thread.check_ver_sta;
        return was_running;
    });
    // With no job running there is nothing to stop, so the flag and the displays stay as they are.
    if (!stopped)
        return;
    rev_.CMD_Send_Falg = 0;
    emit bridge_.singal_text(sta, sta2);
}
