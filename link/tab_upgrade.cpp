// Tab 4 on the link: the bootloader engine.
#include "link/tab_table.h"

#include "link/com_rev_data.h"
#include "link/link_clock.h"
#include "link/singal_signals.h"
#include "link/sys_tick.h"
#include "link/uart_com.h"
#include "upgrade/upgrade_jobs.h"

namespace {

double cycle(const TabView &view, double in_force)
{
    return upgrade_command_cycle(view.state.Download_Thread, in_force);
}

double gap(const TabView &view) { return upgrade_silence_gap(view.state.Download_Thread); }

// Carries out what the bootloader engine asked of the link, in order.
void run_steps(TabLink &link, const QList<LinkStep> &steps)
{
    for (const LinkStep &step : steps) {
        switch (step.kind) {
        case LinkStep::reset_write_time: link.tick.COM_WRITE_S = 0.0; break;
        case LinkStep::restart_wait: link.tick.COM_WRITE_S = link_now(); break;
        case LinkStep::reopen_port:
            // A failed re-open leaves the port closed; the engine's time-out then ends the job.
            if (link.uart) {
                const QString name = link.uart->port_name();
                link.uart->close_comport();
                link.uart->open_comport(name, step.baud);
            }
            break;
        case LinkStep::post_baud:
            if (link.bridge)
                emit link.bridge->singal_baud(step.baud);
            break;
        case LinkStep::post_statuses:
            if (link.bridge)
                emit link.bridge->singal_text(step.value, step.value2);
            break;
        case LinkStep::clear_send_flag: link.rev.CMD_Send_Falg = 0; break;
        case LinkStep::post_finish_time:
            link.state.finsh_program_time = link_now();
            if (link.bridge)
                emit link.bridge->singal_progarm_time(link.state.finsh_program_time - link.state.start_program_time);
            break;
        case LinkStep::post_progress:
            if (link.bridge)
                emit link.bridge->progressChanged(step.value);
            break;
        }
    }
}

void request(TabLink &link)
{
    UpdataPro &engine = link.state.Download_Thread;
    const double now = link_now();
    // Before the first handshake the line falls quiet: what waits is dropped, and the
    // cycle fires again once no packet has come for the engine's quiet time. No try counts.
    const QuietStep quiet = quiet_before_request(engine, now);
    if (quiet.clear_input && link.uart)
        link.uart->clear_input();
    if (!quiet.send) {
        link.tick.COM_WRITE_S = quiet.due - link.tick.CMD_CYCLE;
        return;
    }
    const DownloadFile &file = link.state.dlfile_app;
    const QByteArray bytes = engine.callback(file.packet_data, file.image_path, engine.carry_on_flag);
    link.send(bytes);
    if (!bytes.isEmpty())
        engine.last_request_at = now;
    run_steps(link, after_transmission(engine, engine.time_out_process()));
}

void reply(TabLink &link, const QByteArray &frame)
{
    UpdataPro &engine = link.state.Download_Thread;
    const DataProcessResult result = engine.data_process(frame, frame.size());
    if (result.sta == 1)
        engine.last_reply_at = link_now();
    run_steps(link, after_reply(engine, result));
}

}  // namespace

extern const TabRow kUpgradeRow = {TabId::Upgrade, false, OnSelect::FeatureDecides, &cycle, &gap, &row::packet_replies,
                                   &request,       &reply};
