/*
 * Builds the two requests of the waveform view and decodes their replies by offset tables.
 * cmd_type makes them alternate: a decoded information reply sets it to 1, a decoded waveform
 * reply back to 0, and without a usable reply the same request goes out again. The information
 * reply also stores family and subtype, which decide how the time entries of later waveform
 * replies are scaled, so the two decoders share state and their order matters.
 */
#include "wave/wave_darw.h"

#include "protocols/byte_fields.h"
#include "protocols/framed_packet.h"

namespace {

constexpr int kSamplesOffset = 37;

// Echo record entries 0..15: offset and width of each field of the waveform reply.
struct EchoField {
    int offset;
    int width;
};
// The position in this table is the entry number in cal_val, so its order must match wave_entry.
constexpr EchoField kEchoFields[16] = {{7, 2},  {9, 2},  {11, 2}, {13, 2}, {15, 2}, {17, 2}, {19, 2}, {21, 1},
                                       {22, 1}, {23, 2}, {25, 2}, {27, 2}, {29, 2}, {31, 2}, {33, 2}, {35, 2}};

// Entries in time units; entry 5 joins them only when it is a blind zone (subtype 1).
constexpr int kTimeEntries[] = {2, 9, 10, 11, 12, 13};

// Information record: texts at their offset and width, the rest one or two bytes.
constexpr EchoField kInfoFields[wave_info_entry::record_size] = {{7, 16}, {23, 1}, {24, 1}, {25, 16}, {41, 24}, {65, 8},
                                                                 {73, 2}, {75, 2}, {77, 2}, {79, 2},  {81, 2}};
constexpr bool kInfoIsText[wave_info_entry::record_size] = {true,  false, false, true,  true, true,
                                                            false, false, false, false, false};

// Any width but 1 is read as a two-byte number, so text fields must not come through here.
int field_value(const QByteArray &packet, EchoField f)
{
    return f.width == 1 ? byte_at(packet, f.offset) : be16_at(packet, f.offset);
}

// A raw 1000 becomes 4000 for family 1, 250 for families 2 to 4 and stays 1000 for others. Working
// in double keeps the quarters: 1001 gives 250.25.
double scaled(double value, int family)
{
    if (family == 1)
        return value * 4;
    if (wave_family_quartered(family))
        return value / 4;
    return value;
}

uint8_t packet_code(const QByteArray &packet) { return byte_at(packet, kPacketCommandOffset); }

}  // namespace

bool wave_family_quartered(int family) { return family >= 2 && family <= 4; }

QByteArray WaveDarw::getinfo_cmd() { return build_packet(kPacketAnyDevice, packet_cmd::echo_information); }

QByteArray WaveDarw::getwave_cmd(int mode, int points)
{
    QByteArray payload;
    append_be16(payload, uint16_t(points));
    append_be16(payload, uint16_t(kWaveHeight));
    append_be16(payload, uint16_t(mode));
    append_be16(payload, 0);
    return build_packet(kPacketAnyDevice, packet_cmd::waveform_data, payload);
}

QByteArray WaveDarw::wave_cmd_send() const { return cmd_type == 0 ? getinfo_cmd() : getwave_cmd(wave_mode, wave_num); }

WaveVerifyResult WaveDarw::wave_verify(const QByteArray &frame, int length)
{
    WaveVerifyResult result;
    // A negative length counts as an empty frame.
    const auto found = find_packet(frame.left(qMax(0, length)));
    if (!found)
        return result;
    const int size = found->packet.size();
    const uint8_t code = packet_code(found->packet);
    // A reply too short for its own fields is no packet at all.
    if ((code == packet_reply_code(packet_cmd::waveform_data) && size < kWaveReplyMinSize)
        || (code == packet_reply_code(packet_cmd::echo_information) && size < kInfoReplyMinSize))
        return result;
    // Set for any packet that got this far, even one with another reply code, which then fills
    // none of the records.
    result.sta = 1;
    if (auto data = wave_data_process(found->packet, size)) {
        result.samples = std::move(data->samples);
        result.cal_val = std::move(data->cal_val);
    }
    result.wave_info = wave_info_process(found->packet, size);
    return result;
}

std::optional<WaveData> WaveDarw::wave_data_process(const QByteArray &packet, int length)
{
    length = qMin(length, packet.size());
    if (length < kWaveReplyMinSize || packet_code(packet) != packet_reply_code(packet_cmd::waveform_data))
        return std::nullopt;
    cmd_type = 0;
    WaveData data;
    // kWaveReplyMinSize covers the 37 bytes before the samples and 3 after them: a packet of 360
    // bytes holds 320 samples, and one of 40 gives empty lists.
    const int n = length - kWaveReplyMinSize;
    data.samples.x.reserve(n);
    data.samples.y.reserve(n);
    for (int i = 0; i < n; ++i) {
        data.samples.x.append(i);
        data.samples.y.append(byte_at(packet, kSamplesOffset + i));
    }
    data.cal_val.reserve(wave_entry::record_size);
    for (const EchoField &f : kEchoFields)
        data.cal_val.append(field_value(packet, f));
    // Becomes entry 16, sample_count, behind the 16 fields of the table.
    data.cal_val.append(n);
    for (const int e : kTimeEntries)
        data.cal_val[e] = scaled(data.cal_val[e], product_typeh);
    // For subtype 2 this entry is a side lobe in millivolts, which must not be scaled as a time.
    if (product_typel == 1)
        data.cal_val[wave_entry::blind_or_side_lobe] =
            scaled(data.cal_val[wave_entry::blind_or_side_lobe], product_typeh);
    return data;
}

std::optional<QVariantList> WaveDarw::wave_info_process(const QByteArray &packet, int length)
{
    length = qMin(length, packet.size());
    if (length < kInfoReplyMinSize || packet_code(packet) != packet_reply_code(packet_cmd::echo_information))
        return std::nullopt;
    cmd_type = 1;
    QVariantList info;
    info.reserve(wave_info_entry::record_size);
    for (int i = 0; i < wave_info_entry::record_size; ++i) {
        const EchoField f = kInfoFields[i];
        if (kInfoIsText[i])
            info.append(packet.mid(f.offset, f.width));
        else
            info.append(field_value(packet, f));
    }
    // Kept for the waveform replies that follow; until the first information reply both are 1.
    product_typeh = info[wave_info_entry::family].toInt();
    product_typel = info[wave_info_entry::subtype].toInt();
    return info;
}
