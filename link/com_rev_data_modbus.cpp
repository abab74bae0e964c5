// Tab 1 of the tab dispatch: the Modbus register sweep and write.
#include "link/com_rev_data.h"

void ComRevData::modbus_cycle()
{
}

void ComRevData::modbus_reply(const QByteArray &frame)
{
    Q_UNUSED(frame)
}
