#pragma once
#include "protocols/completion.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// Switching output of tab 2: threshold and polarity commands, repeated each command
// cycle until the sensor acknowledges them or the user stops them.
//   threshold: FB 05 <threshold, big-endian> sum     polarity: FB 06 00 <01|00> sum
//   acknowledgement: FB <85|86> xx xx <status> sum   (status 00 = accepted)

constexpr uint8_t kSwitchHeader = 0xFB;
constexpr uint8_t kThresholdCommand = 0x05;
constexpr uint8_t kPolarityCommand = 0x06;

// The threshold command carrying the low 16 bits of the field's whole number;
// nothing when the field holds none.
std::optional<QByteArray> kg_threshold_cmd(const QString &threshold_text);

// The polarity command for the list position: 0 positive output (01), 1 negative (00).
QByteArray kg_polarity_cmd(int polarity_index);

enum class SwitchSetting { Threshold, Polarity };

// State numbers received by the display: 1 started, 2 stopped by the user, 3 acknowledged.
enum SwitchState : int { SwitchStarted = 1, SwitchStopped = 2, SwitchAcknowledged = 3 };

// Texts of a state in the given language (0 Chinese, 1 English).
QString switch_status_text(SwitchSetting setting, int state, int language);
QString switch_button_caption(int state, int language);

// What a start/stop press or an acknowledgement changes besides the setting's flag.
struct SwitchChange {
    SwitchSetting setting = SwitchSetting::Threshold;
    int state = SwitchStarted;  // posted to the setting's display
    bool send_flag = false;     // new value of the send flag
};

// An acknowledgement whose status refuses the setting (anything but 00). The window
// ignores it and keeps repeating; a program that must not wait forever stops on it.
struct SwitchRefusal {
    SwitchSetting setting = SwitchSetting::Threshold;
    int status = 0;
};
std::optional<SwitchRefusal> kg_refusal(const QByteArray &frame);

// Completion rule of an acknowledgement: FB, 85 or 86, then 6 bytes in all with the sum.
Completion switch_ack_completion(const char *data, int size);

// What the tab-2 builder does when a switch-output setting runs.
struct SwitchCycle {
    bool handled = false;             // false: no setting runs, frequency selection's turn
    std::optional<QByteArray> bytes;  // nothing: the threshold field holds no number
};

// The two settings' flags. Shared by the window and the link worker: the caller holds
// the link state lock around every call. A send flag switched off here also leaves a
// running frequency operation without commands; the caller then ends it
// (FrequencySelection::end_operation).
class SwitchOutput {
public:
    int threshold_flag = 0;
    int kg_polarity_flag = 0;

    bool running() const { return threshold_flag == 1 || kg_polarity_flag == 1; }

    // The set/stop buttons act by their caption: "设置"/"Set" starts, "停止"/"Stop"
    // stops, in the language in effect. Another caption does nothing.
    std::optional<SwitchChange> kg_threshold_start(const QString &caption, int language);
    std::optional<SwitchChange> kg_polarity_start(const QString &caption, int language);

    // The threshold command while it runs, else the polarity command while it runs.
    SwitchCycle build(const QString &threshold_text, int polarity_index) const;

    // Acknowledgement check; nothing when the frame is dropped or not an acceptance.
    std::optional<SwitchChange> kg_threshold_rx(const QByteArray &frame);

private:
    std::optional<SwitchChange> start_or_stop(SwitchSetting setting, int &flag, const QString &caption, int language);
};
