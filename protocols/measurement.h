#pragma once
#include "protocols/reply_framing.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

// Measurement output modes of tab 0: what goes out each trigger period, how a frame
// is checked and how many readings are shown. The mode number is what the link
// dispatches on; the list position is where the protocol dialog offers the mode.

struct MeasurementMode {
    int mode;              // 0..6
    int position;          // 1..6 in the dialog's list; 0: defined but not offered
    const char *text_key;  // key of the interface text table
    bool sends;            // picking it switches the send flag on
    bool period_enabled;   // trigger period field usable
    bool address_enabled;  // module address field usable
    int readings;          // 1 or 4 displays
};

// The seven modes, in mode-number order (mode 3 included though never offered).
const std::array<MeasurementMode, 7> &measurement_modes();

// The entry of a mode number; an unknown number gives mode 0's entry.
const MeasurementMode &measurement_mode(int mode);

// The dialog list's six texts, in list order, in the given language (0 Chinese, 1 English).
QStringList measurement_list_texts(int language);

// The mode whose text in `language` equals `text` (the seven keys, mode 3 included);
// nothing when none does, which leaves the picked mode unchanged.
std::optional<int> measurement_mode_for_text(const QString &text, int language);

// Readings of one frame. The one-, four-channel and Modbus checks set all four
// displays (zeros after a single reading); the Orvek check sets the first alone.
struct Tab0Reading {
    std::array<uint16_t, 4> values{};
    bool first_only = false;
};

constexpr uint8_t kTriggerByte = 0xFF;

// Builders.
QByteArray sc_uart_cmd();                            // FF
QByteArray orvek_proctol_send(uint8_t module_addr);  // 55 AA addr 01 sum
// The Modbus distance request of modes 2 (register 0x0100) and 3 (0x0101), address 0xFF.
QByteArray modbus_distance_request(int mode);

// Tab-0 builder dispatch: the bytes of a mode for one trigger period, or nothing
// (modes 0 and 4 never send).
std::optional<QByteArray> tab0_command(int mode, uint8_t module_addr);

// Reply checks. A frame that fails a check gives nothing and must change nothing.
// Bytes after those a check examines are ignored.
std::optional<Tab0Reading> uart_ff(const QByteArray &frame);
std::optional<Tab0Reading> uart_ff_4and1(const QByteArray &frame);
std::optional<Tab0Reading> modbus_morr_analysis(const QByteArray &frame, uint8_t module_addr);
std::optional<Tab0Reading> orvek_proctol_analysis(const QByteArray &frame, uint8_t module_addr);

// Streamed frames that come faster than the silence gap close as one chunk. When a
// chunk is two or more whole frames of the check's size back to back and every one
// passes, the newest (last) one is the reading; otherwise the check sees the chunk
// as it is and only its first frame counts.
std::optional<Tab0Reading> newest_of_run(const QByteArray &frame, int frame_size,
                                         std::optional<Tab0Reading> (*check)(const QByteArray &));

// Completion rules of the replies (where a reply ends, from its first bytes). They ask for
// the header the sensor sends (0xFF, 55 AA) although the checks above do not: a frame
// without it still closes on silence and is checked as before.
Completion one_channel_completion(const char *data, int size);                           // FF hi lo sum
Completion four_channel_completion(const char *data, int size);                          // FF 4 x (hi lo) sum
Completion modbus_distance_completion(const char *data, int size, uint8_t module_addr);  // addr 03 n hi lo CRC
Completion orvek_completion(const char *data, int size, uint8_t module_addr);            // 55 AA addr x hi lo sum

// The completion rule of a mode's replies (frames of unknown modes end on silence).
CompletionRule measurement_completion_rule(int mode, uint8_t module_addr);

// Tab-0 parser dispatch by the mode in effect; the one- and four-channel modes take
// the newest reading of a chunk (newest_of_run).
std::optional<Tab0Reading> tab0_reply_check(int mode, const QByteArray &frame, uint8_t module_addr);
