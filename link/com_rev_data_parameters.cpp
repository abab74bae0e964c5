// Tab 2 of the tab dispatch: switch outputs, then the transducer frequency.
#include "link/com_rev_data.h"

void ComRevData::parameter_cycle()
{
}

void ComRevData::parameter_reply(const QByteArray &frame)
{
    Q_UNUSED(frame)
}
