#pragma once
#include <QString>
#include <limits>
#include <optional>

// Limits of the command cycles the user types (tab 0 trigger period, tab 1 time-out,
// tab 3 send period). A cycle shorter than its floor would send the next command before
// the reply to the last one could close as a frame: the line floods and no reading is
// ever taken. Such a value is refused, never obeyed.

// The silence that closes a frame on the measurement, Modbus and assistant tabs.
constexpr double kShortGap = 0.01;

// "No cycle": the command step never fires (the field holds a refused value).
constexpr double kNoCycle = std::numeric_limits<double>::infinity();

// Bytes of one request and its reply, the longest each tab exchanges: tab 0 a Modbus
// distance read (8) or a four-channel frame (10); tab 1 a register write and its echo.
constexpr int kMeasurementExchangeBytes = 18;
constexpr int kModbusExchangeBytes = 16;
// The serial assistant's replies are unknown: as long as what it sends.
constexpr int assistant_exchange_bytes(int send_bytes) { return 2 * send_bytes; }

// Longest accepted periods, in milliseconds.
constexpr int kLongestModbusTimeoutMs = 65535;
constexpr int kLongestPeriodMs = 3600000;

// The shortest cycle, in whole milliseconds rounded up: the silence gap plus the line
// time of `exchange_bytes` at `baud` (10 bits a byte). At least 1 ms.
int cycle_floor_ms(int exchange_bytes, int baud);

// The cycle in seconds for a field of milliseconds, or kNoCycle when the field holds no
// whole number within [floor, longest].
double checked_cycle(const std::optional<qint64> &ms, int floor_ms, int longest_ms);
