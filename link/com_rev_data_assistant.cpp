// Tab 3 of the tab dispatch: the serial assistant.
#include "link/com_rev_data.h"

void ComRevData::assistant_cycle()
{
}

void ComRevData::assistant_reply(const QByteArray &frame)
{
    Q_UNUSED(frame)
}
