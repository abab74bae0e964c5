#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// Transducer frequency selection on tab 2: automatic, custom (clock divisor), restore
// default and query. Each operation repeats one request per command cycle until the
// replies end it or ten requests in a row go unanswered. Requests are framed packets
// with command 0x32; replies are checked in the strict form (the frame is one packet).

enum FreMode : int { FreAuto = 1, FreCustom = 2, FreDefault = 3, FreQuery = 4 };

// Sub-commands of the frequency request.
constexpr uint8_t kFreRestoreDefault = 0x01;
constexpr uint8_t kFreStartAuto = 0x02;
constexpr uint8_t kFreQuery = 0x03;
constexpr uint8_t kFreCustom = 0x04;

// Reply status values; kFreStaStopped lies outside any status byte and marks an
// operation that was ended from this side (tab re-selected, switch-output setting).
constexpr int kFreStaSuccess = 1;
constexpr int kFreStaRunning = 2;
constexpr int kFreStaNoResponse = 3;
constexpr int kFreStaStopped = 0x100;

constexpr int kFreMaxUnanswered = 10;
constexpr int kFreDefaultHundredths = 300;

// The four requests (AD DA 00 0B FF 01 32 <sub> <divisor or 00> CRC).
QByteArray default_fre();
QByteArray auto_fre();
QByteArray check_fre();
QByteArray custom_fre(uint8_t divisor);
// The request repeated for a frequency mode (1..4); empty for another number.
QByteArray frequency_request(int fre_mode, uint8_t divisor);

// Frequency in hundredths of "M" that a clock divisor gives: whole part of 4800 / d.
// A divisor of 0 gives no frequency.
std::optional<int> divisor_frequency(int divisor);

// Hundredths as text: whole part, point, hundredths with a trailing zero dropped
// but one decimal kept (300 -> "3.0", 123 -> "1.23", 5 -> "0.05").
QString format_frequency(int hundredths);

// The divisor label: "<frequency>M" (16 -> "3.0M"); divisor 0 says there is none.
QString custom_fre_set(int divisor, int language);

// The values the status display is rendered from. `frequency_flag` tells whether an
// operation still runs, so that an ended one always hands the buttons back.
struct FreValues {
    int fre_succ_cnt = 0;
    int fre_fail_cnt = 0;
    int fre_step = 0;
    int fre_sta = 0;
    int current_fre = kFreDefaultHundredths;
    int fre_run_mode = 0;
    int frequency_flag = 0;
};

enum class ButtonsEnabled { Unchanged, Enabled, Disabled };

// A change of the group's display: status line (always set), button captions
// (pushButton_32 OK/setting, pushButton_33 query) when they change, and enabling.
struct FreDisplay {
    QString status_line;
    std::optional<QString> caption_ok;     // pushButton_32
    std::optional<QString> caption_query;  // pushButton_33
    ButtonsEnabled buttons = ButtonsEnabled::Unchanged;
};

// Renders the display from the values, in the given language (0 Chinese, 1 English).
// The running texts ("选频中", "查询中") and the unchanged buttons apply only while an
// operation runs; an ended one shows its result with idle captions and enabled buttons.
FreDisplay fre_display(const FreValues &values, int language);

// One frequency step of the tab-2 builder.
struct FreCycle {
    std::optional<QByteArray> bytes;    // the request to send, if any
    std::optional<FreDisplay> gave_up;  // ten requests unanswered: show this
    bool send_flag_off = false;
};

// An accepted reply: the values to post to the display, and whether the operation ended.
struct FreReply {
    FreValues values;
    bool send_flag_off = false;
};

// Frequency state of tab 2. Shared by the window and the link worker: the caller holds
// the link state lock around every call and field access.
class FrequencySelection {
public:
    int frequency_flag = 0;
    int fre_mode = FreAuto;
    int fre_run_mode = 0;
    int fre_sta = 0;
    uint8_t fre_step = 0;
    uint8_t fre_succ_cnt = 0;
    uint8_t fre_fail_cnt = 0;
    uint16_t current_fre = kFreDefaultHundredths;
    int fre_timeout_cnt = 0;

    // "确定": starts the selected operation (FreAuto, FreCustom or FreDefault); the
    // caller checks that the port is open and switches the send flag on.
    FreDisplay cmd_frequency(int selection, int language);
    // "查询频率": starts a query; same conditions.
    FreDisplay check_cmd_frequency(int language);

    // Builder step, once per tab-2 command cycle while no switch-output setting runs.
    FreCycle frequency_step(uint8_t divisor, int language);

    // Reply check; nothing when the frame is dropped (the unanswered count goes on).
    std::optional<FreReply> fre_cmd_rx(const QByteArray &frame);

    // Ends a running operation from this side, when its send flag was switched off by
    // someone else (tab 2 selected again, a switch-output acknowledgement or stop):
    // the buttons come back with idle captions and "已停止". Nothing when none runs.
    std::optional<FreDisplay> end_operation(int language);

    FreValues values() const;

private:
    FreDisplay start(int mode, int language);
};
