/*
 * Gives jobs one shared exit, whose guard is set before the teardown runs.
 */
#include "cli/port_job.h"

#include "cli/sensor_link.h"

void PortJob::end(Outcome outcome, const QString &message)
{
    if (ended_)
        return;
    ended_ = true;
    // link_ stays null until start(), so a job ended earlier skips the teardown.
    if (link_) {
        link_->set_sending(false);
        on_end();
    }
    emit finished(outcome, message);
}
