/*
 * Builds the requests of the tab 0 measurement modes and reads their replies, chosen by mode
 * number. The kModes table describes each mode and supplies the list texts, while switches pick
 * the command, the completion rule and the reply check. The completion functions judge the bytes
 * received so far from the first one on and answer unknown, partial or complete. The check
 * functions take a received frame and return its readings, or nothing when a check fails. No state
 * is kept between calls.
 */
#include "protocols/measurement.h"

#include "protocols/byte_fields.h"
#include "protocols/checksum.h"
#include "protocols/modbus_rtu.h"
#include "ui/language_page.h"

#include <algorithm>

namespace {

// Mode number order. Mode 3 exists for completeness but has no list position.
constexpr std::array<MeasurementMode, 7> kModes = {{
    {0, 1, u8"自动串口", false, false, false, 1},
    {1, 2, u8"受控串口", true, true, false, 1},
    {2, 3, u8"modbus", false, false, true, 1},
    {3, 0, u8"modbus处理值", true, true, false, 1},
    {4, 5, u8"一拖四自动", false, false, false, 4},
    {5, 6, u8"一拖四受控", true, true, false, 4},
    {6, 4, u8"Orvek协议", true, true, true, 1},
}};

constexpr uint8_t kOrvekHeader1 = 0x55;
constexpr uint8_t kOrvekHeader2 = 0xAA;
constexpr uint8_t kOrvekReadCommand = 0x01;
constexpr uint16_t kProcessedValueRegister = 0x0100;
constexpr uint16_t kFilteredValueRegister = 0x0101;
// Header, one 16-bit reading and the sum: 1 + 2 + 1.
constexpr int kOneChannelFrameSize = 4;
// Header, four 16-bit readings and the sum: 1 + 4 * 2 + 1.
constexpr int kFourChannelFrameSize = 10;
// Address, function code, byte count, two data bytes and two CRC bytes.
constexpr int kModbusDistanceSize = 7;
constexpr int kOrvekReplySize = 7;

// A frame of `size` bytes opening with the header byte and ending with the byte sum of
// the bytes before it.
Completion summed_frame(const char *data, int size, int frame_size)
{
    // The first byte is read before the size is looked at, so at least one byte must be there.
    if (raw_byte(data, 0) != kTriggerByte)
        return Completion::unknown();
    if (size < frame_size)
        return Completion::partial();
    // A wrong sum is unknown, not partial, because further bytes could not mend it.
    return byte_sum(data, frame_size - 1) == raw_byte(data, frame_size - 1) ? Completion::complete(frame_size)
                                                                            : Completion::unknown();
}

Tab0Reading single(uint16_t value)
{
    Tab0Reading r;
    r.values[0] = value;
    return r;
}

}  // namespace

const std::array<MeasurementMode, 7> &measurement_modes() { return kModes; }

const MeasurementMode &measurement_mode(int mode)
{
    // An unknown number falls back to mode 0, so callers get a valid entry; the table is static,
    // so the reference stays good.
    for (const auto &m : kModes)
        if (m.mode == mode)
            return m;
    return kModes[0];
}

QStringList measurement_list_texts(int language)
{
    // The positions in kModes must cover 1 to 6 without a gap, since the loop below dereferences
    // each slot. Mode 6 has position 4 and lands in slot 3, ahead of modes 4 and 5; mode 3 has
    // position 0 and is left out.
    std::array<const MeasurementMode *, 6> offered{};
    for (const auto &m : kModes)
        if (m.position > 0)
            offered[size_t(m.position - 1)] = &m;
    QStringList texts;
    for (const auto *m : offered)
        texts << ui_text(QString::fromUtf8(m->text_key), language);
    return texts;
}

std::optional<int> measurement_mode_for_text(const QString &text, int language)
{
    // Compares translated texts, so the text must be in the same language as the one passed in.
    // Mode 3 can be found here although the list does not offer it.
    for (const auto &m : kModes)
        if (ui_text(QString::fromUtf8(m.text_key), language) == text)
            return m.mode;
    return std::nullopt;
}

QByteArray sc_uart_cmd() { return QByteArray(1, char(kTriggerByte)); }

QByteArray orvek_proctol_send(uint8_t module_addr)
{
    QByteArray request;
    request.append(char(kOrvekHeader1));
    request.append(char(kOrvekHeader2));
    request.append(char(module_addr));
    request.append(char(kOrvekReadCommand));
    // Appended last, as the sum covers the four bytes before it. For address 1, 0x55 + 0xAA + 0x01
    // + 0x01 is 0x101, sent as 0x01.
    request.append(char(byte_sum(request)));
    return request;
}

QByteArray modbus_distance_request(int mode)
{
    const uint16_t reg = mode == 3 ? kFilteredValueRegister : kProcessedValueRegister;
    // The module address in effect plays no part in the request; the reply checks accept
    // kModbusAnyAddress as well as the module's own.
    return modbus_send_cmd(kModbusAnyAddress, kModbusRead, reg);
}

std::optional<QByteArray> tab0_command(int mode, uint8_t module_addr)
{
    // Modes 0 and 4 have no request and end in the default branch, as unknown numbers do.
    switch (mode) {
    case 1:
    case 5: return sc_uart_cmd();
    case 2:
    case 3: return modbus_distance_request(mode);
    case 6: return orvek_proctol_send(module_addr);
    default: return std::nullopt;
    }
}

std::optional<Tab0Reading> uart_ff(const QByteArray &frame)
{
    // The header byte is not compared on its own: it only enters the sum.
    if (frame.size() < kOneChannelFrameSize || byte_sum(frame.constData(), 3) != byte_at(frame, 3))
        return std::nullopt;
    // High byte first: 0x01 0x2C reads as 300. Bytes after the fourth are ignored.
    return single(be16_at(frame, 1));
}

std::optional<Tab0Reading> uart_ff_4and1(const QByteArray &frame)
{
    if (frame.size() < kFourChannelFrameSize || byte_sum(frame.constData(), 9) != byte_at(frame, 9))
        return std::nullopt;
    Tab0Reading r;
    // The readings start at bytes 1, 3, 5 and 7, which leaves byte 9 for the sum.
    for (int ch = 0; ch < 4; ++ch)
        r.values[size_t(ch)] = be16_at(frame, 1 + 2 * ch);
    return r;
}

std::optional<Tab0Reading> modbus_morr_analysis(const QByteArray &frame, uint8_t module_addr)
{
    if (frame.size() < 7)
        return std::nullopt;
    const uint8_t addr = byte_at(frame, 0);
    if (addr != kModbusAnyAddress && addr != module_addr)
        return std::nullopt;
    // Cut to seven bytes so that the CRC is looked for at the end of the reply, even when more
    // bytes follow it.
    if (byte_at(frame, 1) != kModbusRead || !crc16_trailer_ok(frame.left(7)))
        return std::nullopt;
    return single(be16_at(frame, 3));
}

std::optional<Tab0Reading> orvek_proctol_analysis(const QByteArray &frame, uint8_t module_addr)
{
    if (frame.size() < 7)
        return std::nullopt;
    if (byte_at(frame, 0) != kOrvekHeader1 || byte_at(frame, 1) != kOrvekHeader2)
        return std::nullopt;
    // Unlike Modbus, the broadcast address 0xFF stands for no sensor here.
    if (byte_at(frame, 2) != module_addr || byte_sum(frame.constData(), 6) != byte_at(frame, 6))
        return std::nullopt;
    // Byte 3 is not compared on its own and only enters the sum; the reading is in bytes 4 and 5.
    Tab0Reading r = single(be16_at(frame, 4));
    r.first_only = true;
    return r;
}

Completion one_channel_completion(const char *data, int size) { return summed_frame(data, size, kOneChannelFrameSize); }

Completion four_channel_completion(const char *data, int size)
{
    return summed_frame(data, size, kFourChannelFrameSize);
}

Completion modbus_distance_completion(const char *data, int size, uint8_t module_addr)
{
    // Each field is judged as soon as it is there, so a wrong address or function code is turned
    // down without waiting for seven bytes. Needs at least one byte.
    const uint8_t addr = raw_byte(data, 0);
    if (addr != kModbusAnyAddress && addr != module_addr)
        return Completion::unknown();
    if (size < 2)
        return Completion::partial();
    if (raw_byte(data, 1) != kModbusRead)
        return Completion::unknown();
    if (size < kModbusDistanceSize)
        return Completion::partial();
    return crc16_trailer_ok(data, kModbusDistanceSize) ? Completion::complete(kModbusDistanceSize)
                                                       : Completion::unknown();
}

Completion orvek_completion(const char *data, int size, uint8_t module_addr)
{
    const uint8_t expected[] = {kOrvekHeader1, kOrvekHeader2, module_addr};
    // Walks the fixed opening bytes: 0x55 0xAA alone is partial, while 0x55 0x00 is unknown at the
    // second byte. No bytes at all is partial too.
    for (int i = 0; i < 3; ++i) {
        if (i >= size)
            return Completion::partial();
        if (raw_byte(data, i) != expected[i])
            return Completion::unknown();
    }
    if (size < kOrvekReplySize)
        return Completion::partial();
    return byte_sum(data, 6) == raw_byte(data, 6) ? Completion::complete(kOrvekReplySize) : Completion::unknown();
}

std::optional<Tab0Reading> newest_of_run(const QByteArray &frame, int frame_size,
                                         std::optional<Tab0Reading> (*check)(const QByteArray &))
{
    const int size = frame.size();
    // With 4-byte frames, 8 bytes are checked as two frames and the second one's reading is
    // returned. 9 bytes are no whole run, so the check gets them all and reads only the frame at
    // the start.
    if (size < 2 * frame_size || size % frame_size != 0)
        return check(frame);
    std::optional<Tab0Reading> newest;
    for (int at = 0; at < size; at += frame_size) {
        // A view, not a copy: a chunk is checked once per frame it holds.
        newest = check(QByteArray::fromRawData(frame.constData() + at, frame_size));
        // One bad frame gives up the run, and the first frame decides: good, good, bad returns the
        // first reading, not the second.
        if (!newest)
            return check(frame);
    }
    return newest;
}

std::optional<Tab0Reading> tab0_reply_check(int mode, const QByteArray &frame, uint8_t module_addr)
{
    // Modes 0, 1, 4 and 5 have no address in their frames, so module_addr is not used for them.
    switch (mode) {
    case 0:
    case 1: return newest_of_run(frame, kOneChannelFrameSize, uart_ff);
    case 2:
    case 3: return modbus_morr_analysis(frame, module_addr);
    case 4:
    case 5: return newest_of_run(frame, kFourChannelFrameSize, uart_ff_4and1);
    case 6: return orvek_proctol_analysis(frame, module_addr);
    default: return std::nullopt;
    }
}

CompletionRule measurement_completion_rule(int mode, uint8_t module_addr)
{
    // Must name the same frame form for a mode as tab0_reply_check() reads, or frames would be cut
    // at the wrong length. An address is passed only where the form compares one.
    switch (mode) {
    case 0:
    case 1: return {ReplyForm::OneChannel, std::nullopt};
    case 2:
    case 3: return {ReplyForm::ModbusDistance, module_addr};
    case 4:
    case 5: return {ReplyForm::FourChannel, std::nullopt};
    case 6: return {ReplyForm::Orvek, module_addr};
    default: return {};
    }
}
