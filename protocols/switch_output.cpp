/*
 * Builds the five-byte commands for threshold and polarity and evaluates the six-byte answers to
 * them. A button press goes through start_or_stop, which sets or clears the flag of its setting;
 * build turns the flags into the next command; an accepting answer clears the flag again in
 * kg_threshold_rx. switch_ack_completion works on raw bytes that may still be incomplete, the
 * other checks on a frame.
 */
#include "protocols/switch_output.h"

#include "protocols/byte_fields.h"
#include "protocols/checksum.h"
#include "protocols/number_text.h"
#include "ui/language_page.h"

namespace {

constexpr uint8_t kAckBit = 0x80;
constexpr uint8_t kAccepted = 0x00;
constexpr int kAckSize = 6;

QByteArray command(uint8_t code, uint16_t value)
{
    QByteArray bytes;
    bytes.append(char(kSwitchHeader));
    bytes.append(char(code));
    append_be16(bytes, value);
    // The sum covers the four bytes appended so far, so it has to come last; the cast keeps its
    // low byte. Threshold 300 gives FB 05 01 2C, which add up to 0x12D, so 2D follows.
    bytes.append(char(byte_sum(bytes)));
    return bytes;
}

QString text(const char *key, int language) { return ui_text(QString::fromUtf8(key), language); }

struct Acknowledgement {
    SwitchSetting setting;
    uint8_t status;
};

// A well-formed acknowledgement of either setting, whatever its status.
std::optional<Acknowledgement> acknowledgement(const QByteArray &frame)
{
    // The size test stands first because the sum and the reads below need six bytes. Bytes after
    // the sixth are ignored.
    if (frame.size() < kAckSize || byte_sum(frame.constData(), 5) != byte_at(frame, 5)
        || byte_at(frame, 0) != kSwitchHeader)
        return std::nullopt;
    const uint8_t code = byte_at(frame, 1);
    if (code == (kThresholdCommand | kAckBit))
        return Acknowledgement{SwitchSetting::Threshold, byte_at(frame, 4)};
    if (code == (kPolarityCommand | kAckBit))
        return Acknowledgement{SwitchSetting::Polarity, byte_at(frame, 4)};
    return std::nullopt;
}

}  // namespace

Completion switch_ack_completion(const char *data, int size)
{
    // Byte 0 is read before size is looked at, so the caller must pass at least one byte.
    if (raw_byte(data, 0) != kSwitchHeader)
        return Completion::unknown();
    if (size < 2)
        return Completion::partial();
    const uint8_t code = raw_byte(data, 1);
    if (code != (kThresholdCommand | kAckBit) && code != (kPolarityCommand | kAckBit))
        return Completion::unknown();
    if (size < kAckSize)
        return Completion::partial();
    // The status is not judged here: a refusal completes just as an acceptance does.
    return byte_sum(data, kAckSize - 1) == raw_byte(data, kAckSize - 1) ? Completion::complete(kAckSize)
                                                                        : Completion::unknown();
}

std::optional<QByteArray> kg_threshold_cmd(const QString &threshold_text)
{
    const auto threshold = low16_number(threshold_text);
    if (!threshold)
        return std::nullopt;
    return command(kThresholdCommand, *threshold);
}

QByteArray kg_polarity_cmd(int polarity_index)
{
    // Every position but 0 gives 0x0000, the -1 of a list without a selection included.
    return command(kPolarityCommand, polarity_index == 0 ? 0x0001 : 0x0000);
}

QString switch_status_text(SwitchSetting setting, int state, int language)
{
    switch (state) {
    case SwitchStarted: return text(u8"设置中...", language);
    case SwitchStopped: return text(u8"已停止", language);
    case SwitchAcknowledged:
        return setting == SwitchSetting::Threshold ? text(u8"门限值设置成功", language)
                                                   : text(u8"输出极性设置成功", language);
    default: return {};
    }
}

QString switch_button_caption(int state, int language)
{
    return state == SwitchStarted ? text(u8"停止", language) : text(u8"设置", language);
}

std::optional<SwitchChange> SwitchOutput::start_or_stop(SwitchSetting setting, int &flag, const QString &caption,
                                                        int language)
{
    // The caption is compared with the translated text, so it must be in the language passed in;
    // one left in the other language changes nothing.
    if (caption == text(u8"设置", language)) {
        flag = 1;
        return SwitchChange{setting, SwitchStarted, true};
    }
    if (caption == text(u8"停止", language)) {
        flag = 0;
        return SwitchChange{setting, SwitchStopped, false};
    }
    return std::nullopt;
}

std::optional<SwitchChange> SwitchOutput::kg_threshold_start(const QString &caption, int language)
{
    return start_or_stop(SwitchSetting::Threshold, threshold_flag, caption, language);
}

std::optional<SwitchChange> SwitchOutput::kg_polarity_start(const QString &caption, int language)
{
    return start_or_stop(SwitchSetting::Polarity, kg_polarity_flag, caption, language);
}

SwitchCycle SwitchOutput::build(const QString &threshold_text, int polarity_index) const
{
    // Threshold goes first when both flags are set. If its field holds no number the cycle still
    // counts as handled, without bytes, and polarity is not sent instead.
    if (threshold_flag == 1)
        return {true, kg_threshold_cmd(threshold_text)};
    if (kg_polarity_flag == 1)
        return {true, kg_polarity_cmd(polarity_index)};
    return {};
}

std::optional<SwitchChange> SwitchOutput::kg_threshold_rx(const QByteArray &frame)
{
    // Answers to both settings come through here: code 85 clears threshold_flag, 86 clears
    // kg_polarity_flag. A refusal leaves the flags alone, so build keeps repeating the command.
    const auto ack = acknowledgement(frame);
    if (!ack || ack->status != kAccepted)
        return std::nullopt;
    (ack->setting == SwitchSetting::Threshold ? threshold_flag : kg_polarity_flag) = 0;
    return SwitchChange{ack->setting, SwitchAcknowledged, false};
}

std::optional<SwitchRefusal> kg_refusal(const QByteArray &frame)
{
    const auto ack = acknowledgement(frame);
    // The counterpart of kg_threshold_rx: a frame yields a result from at most one of the two.
    if (!ack || ack->status == kAccepted)
        return std::nullopt;
    return SwitchRefusal{ack->setting, ack->status};
}
