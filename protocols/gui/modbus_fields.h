#pragma once
#include <QString>
#include <optional>

class MainUi;

// Why the slave address or time-out field of tab 1 cannot drive the register sweep, in
// the current language; nothing when both can. A refused field sends nothing.
std::optional<QString> modbus_fields_refusal(const MainUi &main);
