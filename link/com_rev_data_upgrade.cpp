// Tab 4 of the tab dispatch: the bootloader engine.
#include "link/com_rev_data.h"

#include "link/link_clock.h"
#include "link/singal_signals.h"
#include "link/sys_tick.h"
#include "link/uart_com.h"
#include "upgrade/upgrade_jobs.h"

double ComRevData::upgrade_cycle_s(double in_force) const
{
    return upgrade_command_cycle(state_.Download_Thread, in_force);
}

double ComRevData::upgrade_gap() const { return upgrade_silence_gap(state_.Download_Thread); }

void ComRevData::upgrade_cycle()
{
    UpdataPro &engine = state_.Download_Thread;
    const DownloadFile &file = state_.dlfile_app;
    // The request is built from the engine's present state and sent before time_out_process runs,
    // so the steps that follow a transmission, a port re-open among them, come after the send.
    const QByteArray request = engine.callback(file.packet_data, file.image_path, engine.carry_on_flag);
    send(request);
    run_upgrade_steps(after_transmission(engine, engine.time_out_process()));
}

void ComRevData::upgrade_reply(const QByteArray &frame)
{
    UpdataPro &engine = state_.Download_Thread;
    // The engine judges the frame first; after_reply then turns its verdict into steps for the
    // link, which keeps port, signal and flag handling out of the engine.
    run_upgrade_steps(after_reply(engine, engine.data_process(frame, frame.size())));
}

void ComRevData::run_upgrade_steps(const QList<LinkStep> &steps)
{
    // Steps run strictly in list order, on the calling thread and under the link state lock.
    for (const LinkStep &step : steps) {
        switch (step.kind) {
        case LinkStep::reset_write_time: tick_.COM_WRITE_S = 0.0; break;
        case LinkStep::reopen_port:
            // A failed re-open leaves the port closed; the engine's time-out then ends the job.
            if (uart_) {
                // The name is taken before the close because the re-open needs it. Only the baud
                // rate changes.
                const QString name = uart_->port_name();
                uart_->close_comport();
                uart_->open_comport(name, step.baud);
            }
            break;
        case LinkStep::post_baud:
            if (signals_)
                emit signals_->singal_baud(step.baud);
            break;
        case LinkStep::post_statuses:
            if (signals_)
                emit signals_->singal_text(step.value, step.value2);
            break;
        case LinkStep::clear_send_flag: CMD_Send_Falg = 0; break;
        case LinkStep::post_finish_time:
            // Both times come from the link clock in seconds: a start at 12.0 and a finish at 95.5
            // report 83.5. The finish time is stored even when no signals are attached.
            state_.finsh_program_time = link_now();
            if (signals_)
                emit signals_->singal_progarm_time(state_.finsh_program_time - state_.start_program_time);
            break;
        case LinkStep::post_progress:
            if (signals_)
                emit signals_->progressChanged(step.value);
            break;
        }
    }
}
