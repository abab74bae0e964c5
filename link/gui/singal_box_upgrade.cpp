// Display slots of the upgrade tab: the tab's controller renders them.
#include "link/gui/singal_box.h"

void SingalBox::process_status(int download_status, int query_status)
{
    if (show_upgrade_status)
        show_upgrade_status(download_status, query_status);
}

void SingalBox::program_time(double seconds)
{
    if (show_program_time)
        show_program_time(seconds);
}
