/*
 * Checks the address, then the time-out, and returns the text for the first that fails.
 */
#include "protocols/gui/modbus_fields.h"

#include "app/gui/main_ui.h"
#include "protocols/cycle_limits.h"
#include "protocols/number_text.h"
#include "ui/own_texts.h"

std::optional<QString> modbus_fields_refusal(const MainUi &main)
{
    const int language = main.language_mode;
    if (!byte_number(main.lineEdit->text()))
        return own_text(u8"地址须为0到255的整数", language);
    // The floor is worked out with the snapshot's baud rate, so a time-out may need checking again
    // when the rate changes.
    const int floor = cycle_floor_ms(kModbusExchangeBytes, main.snapshot.values().baud);
    if (!number_in(main.lineEdit_2->text(), floor, kLongestModbusTimeoutMs))
        return own_text(u8"超时超出范围", language).arg(floor).arg(kLongestModbusTimeoutMs);
    return std::nullopt;
}
