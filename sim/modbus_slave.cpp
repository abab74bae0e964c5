/*
 * Answers Modbus reads and writes from a map of holding registers. answer() filters a request by
 * address and function, then hands a read to read_reply() or changes the map in place, so that
 * later reads return what was written. Faults chosen in the options change the reply's address,
 * length or lateness. The CRC is computed last, over whatever bytes result, so even a faulty reply
 * leaves here with a matching one.
 */
#include "sim/modbus_slave.h"

#include "protocols/byte_fields.h"
#include "protocols/checksum.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint8_t kBroadcast = 0x00;
constexpr uint8_t kAnyAddress = 0xFF;
constexpr uint8_t kIllegalDataAddress = 0x02;
constexpr uint8_t kIllegalDataValue = 0x03;
constexpr int kMaxReadCount = 125;

// The high bit of the function marks an exception: a refused read 0x03 goes back as 0x83 with one
// code byte.
QByteArray exception_reply(uint8_t address, uint8_t function, uint8_t code)
{
    QByteArray frame;
    frame.append(char(address));
    frame.append(char(function | 0x80));
    frame.append(char(code));
    append_crc16(frame);
    return frame;
}

}  // namespace

std::vector<HoldingRegister> default_registers()
{
    return {
        {0x0100, 0, false, true},  // processed distance
        {0x0101, 0, false, true},  // real-time distance
        {0x0200, 1, true, false},  // slave address
    };
}

void ModbusSlave::load(const std::vector<HoldingRegister> &registers)
{
    // Registers set since the last load are dropped; of two entries with the same address, the
    // later one wins.
    map_.clear();
    for (const HoldingRegister &reg : registers)
        map_[reg.address] = reg;
}

void ModbusSlave::set_register(const HoldingRegister &reg) { map_[reg.address] = reg; }

std::optional<HoldingRegister> ModbusSlave::find(uint16_t address) const
{
    const auto it = map_.find(address);
    if (it == map_.end())
        return std::nullopt;
    return it->second;
}

std::vector<HoldingRegister> ModbusSlave::registers() const
{
    std::vector<HoldingRegister> out;
    for (const auto &entry : map_)
        out.push_back(entry.second);
    return out;
}

uint16_t ModbusSlave::value_of(const HoldingRegister &reg, uint16_t distance) const
{
    return reg.follows_distance ? distance : reg.value;
}

QByteArray ModbusSlave::answer(const QByteArray &request, const Options &options, uint16_t distance)
{
    // Requests of both functions are eight bytes long, and the fields below are read without
    // further size checks.
    if (request.size() < 8)
        return {};
    const uint8_t to = byte_at(request, 0);
    if (to != options.address && to != kAnyAddress && to != kBroadcast)
        return {};
    // A negative reply_address forces nothing: a request sent to 0xFF is then answered from the
    // sensor's own address.
    const uint8_t from = options.reply_address >= 0 ? uint8_t(options.reply_address) : options.address;
    const uint8_t function = byte_at(request, 1);
    const uint16_t reg = be16_at(request, 2);
    const uint16_t field = be16_at(request, 4);

    if (function == 0x03) {
        if (to == kBroadcast)
            return {};
        // 125 registers make 250 data bytes, which still fit the one-byte count of the reply.
        if (field == 0 || field > kMaxReadCount)
            return exception_reply(from, function, kIllegalDataValue);
        return read_reply(from, reg, field, options, distance);
    }
    if (function != 0x06)
        return {};
    const auto it = map_.find(reg);
    if (it == map_.end() || !it->second.writable)
        return to == kBroadcast ? QByteArray() : exception_reply(from, function, kIllegalDataAddress);
    it->second.value = field;
    // A written register stops following the distance and keeps the written value until it is
    // written, set or loaded again.
    it->second.follows_distance = false;
    if (to == kBroadcast)
        return {};
    // The echo is the request unchanged, apart from a reply address forced by a fault.
    QByteArray echo = request.left(6);
    echo[0] = char(from);
    append_crc16(echo);
    return echo;
}

int ModbusSlave::next_reply_delay_ms(const Options &options)
{
    const int low = std::max(0, options.modbus_reply_delay_ms);
    const int high = std::max(low, options.modbus_reply_delay_max_ms);
    // Without a range no number is drawn, so the sequence does not advance.
    if (high == low)
        return low;
    // The + 1 makes both ends possible: 20 to 30 gives remainders 0 to 10, so delays of 20 to 30
    // ms.
    return low + int(lateness_() % std::minstd_rand::result_type(high - low + 1));
}

QByteArray ModbusSlave::read_reply(uint8_t address, uint16_t first, uint16_t count, const Options &options,
                                   uint16_t distance) const
{
    for (int i = 0; i < count; ++i) {
        if (map_.find(uint16_t(first + i)) == map_.end())
            return exception_reply(address, 0x03, kIllegalDataAddress);
    }
    // Fault: a one-register read answered with that register and the next one.
    const int sent = (count == 1 && options.modbus_two_registers) ? 2 : count;
    QByteArray frame;
    frame.append(char(address));
    frame.append(char(0x03));
    frame.append(char(sent * 2));
    for (int i = 0; i < sent; ++i) {
        const auto it = map_.find(uint16_t(first + i));
        // Only the extra register of the fault can be absent here, as the loop above found all
        // requested ones; it then reads as 0.
        append_be16(frame, it == map_.end() ? uint16_t(0) : value_of(it->second, distance));
    }
    append_crc16(frame);
    return frame;
}

}  // namespace sim
