/*
 * Builds and checks the Modbus RTU frames of tab 1 and keeps the state that decides which one goes
 * out. modbus_funtion_code selects the sweep (3), a hold (0) or a write (6); next_request turns it
 * into at most one frame per cycle, and modbus_analysis turns a reply into changes for the caller
 * to apply. Both rely on modbus_index, which already points past the requested register while a
 * read waits, but stays on the written one during a write.
 */
#include "protocols/modbus_rtu.h"

#include "protocols/byte_fields.h"
#include "protocols/checksum.h"
#include "protocols/number_text.h"

namespace {

// The CRC covers every byte appended before it, so it has to come last.
QByteArray request(uint8_t addr, uint8_t function_code, uint16_t reg, uint16_t value)
{
    QByteArray frame;
    frame.append(char(addr));
    frame.append(char(function_code));
    append_be16(frame, reg);
    append_be16(frame, value);
    append_crc16(frame);
    return frame;
}

bool is_hex_digit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Reply lengths: address, function, byte count, data, CRC; the 8-byte echo of a write;
// an exception (function with bit 7 set, one code byte).
constexpr int kReadReplyOverhead = 5;
constexpr int kWriteEchoSize = 8;
constexpr int kExceptionSize = 5;
constexpr uint8_t kExceptionBit = 0x80;

}  // namespace

bool modbus_address_accepted(uint8_t received, std::optional<uint8_t> slave)
{
    return received == kModbusAnyAddress || (slave && *slave == received);
}

Completion modbus_reply_completion(const char *data, int size, std::optional<uint8_t> slave_addr)
{
    // The first byte is read before any size test, so the caller must pass at least one byte.
    if (!modbus_address_accepted(raw_byte(data, 0), slave_addr))
        return Completion::unknown();
    if (size < 2)
        return Completion::partial();
    int length = 0;
    switch (raw_byte(data, 1)) {
    case kModbusRead:
        if (size < 3)
            return Completion::partial();
        // One register carries 2 data bytes, so its reply is 5 + 2 = 7 bytes long.
        length = kReadReplyOverhead + raw_byte(data, 2);
        break;
    case kModbusWrite: length = kWriteEchoSize; break;
    case kModbusRead | kExceptionBit:
    case kModbusWrite | kExceptionBit: length = kExceptionSize; break;
    default: return Completion::unknown();
    }
    if (size < length)
        return Completion::partial();
    // Enough bytes with a wrong CRC give unknown, not complete, so bytes that merely resemble a
    // header do not end a frame here.
    return crc16_trailer_ok(data, length) ? Completion::complete(length) : Completion::unknown();
}

QByteArray modbus_send_cmd(uint8_t addr, uint8_t function_code, uint16_t reg)
{
    return request(addr, function_code, reg, 1);
}

QByteArray modbus_read_cmd(uint8_t addr, const ModbusBlock &block)
{
    return request(addr, kModbusRead, block.first, uint16_t(block.count));
}

std::optional<QByteArray> modbus_06_cmd(uint8_t addr, uint8_t function_code, uint16_t reg, const QString &value_text)
{
    const auto value = low16_number(value_text);
    if (!value)
        return std::nullopt;
    return request(addr, function_code, reg, *value);
}

std::optional<uint16_t> modbus_register_address(const QString &text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    // A bare "0x" is empty by now and is refused as well.
    if (digits.isEmpty())
        return std::nullopt;
    // toULongLong alone would also take a sign or a second "0x", so each character is checked
    // first.
    for (const QChar c : digits)
        if (!is_hex_digit(c))
            return std::nullopt;
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok || value > 0xFFFF)
        return std::nullopt;
    return uint16_t(value);
}

bool modbus_type_writable(const QString &type)
{
    return type == QString::fromUtf8(u8"读写") || type == QLatin1String("RW");
}

QSet<uint16_t> ModbusPolling::listed_registers() const
{
    QSet<uint16_t> registers;
    for (const ModbusEntry &entry : polling_list)
        if (const auto reg = modbus_register_address(entry.address))
            registers.insert(*reg);
    return registers;
}

ModbusCycle ModbusPolling::next_request(std::optional<uint8_t> slave, double timeout_seconds)
{
    if (modbus_funtion_code == kModbusRead) {
        // Returns before reads.missed(), so without a slave address a waiting read keeps waiting
        // and the index stays.
        if (!slave)
            return {};
        reads.missed();  // a cycle fired while a read waited: its time-out has passed
        // Addresses that are no register are stepped over, so the sweep goes on.
        while (modbus_index >= 0 && modbus_index < polling_list.size()) {
            const auto reg = modbus_register_address(polling_list[modbus_index].address);
            if (!reg) {
                ++modbus_index;
                continue;
            }
            const ModbusBlock wanted{*reg, 1};
            // With nothing unanswered the single register always fits, so the set is not built.
            // After a missed one-register read, wanting 0x0101 with 0x0102 also listed gives a
            // read of two registers from 0x0101.
            auto read = reads.next_read(wanted, reads.unanswered() > 0 ? listed_registers() : QSet<uint16_t>());
            if (!read) {
                // The index is not advanced, so the same register is tried again next cycle. A
                // time-out of 0.5 s allows 4 held cycles, one of 0.1 s allows 10 because the hold
                // lasts at least a second.
                if (held_ < ModbusReadMatch::held_cycles(timeout_seconds)) {
                    ++held_;
                    return {};  // the register waits for the unanswered replies
                }
                // Forgetting must come before sent(), or the old requests would still compete for
                // this read's reply.
                reads.forget();
                read = wanted;
            }
            held_ = 0;
            ++modbus_index;
            reads.sent(*read, wanted);
            return {modbus_read_cmd(*slave, *read), false};
        }
        modbus_index = 0;
        return {};
    }
    if (modbus_funtion_code == kModbusWrite) {
        if (modbus_index < 0 || modbus_index >= polling_list.size())
            return {};
        const auto reg = modbus_register_address(polling_list[modbus_index].address);
        if (!reg || !slave)
            return {};
        // Kept for modbus_analysis to compare with the echo. State and index stay as they are, so
        // each further cycle repeats the write until it is confirmed or the dialog closes.
        send_reg = *reg;
        auto bytes = modbus_06_cmd(*slave, kModbusWrite, send_reg, modbus_data);
        if (!bytes)
            return {};
        return {std::move(bytes), true};
    }
    return {};
}

std::optional<ModbusReply> ModbusPolling::modbus_analysis(const QByteArray &frame, std::optional<uint8_t> slave_addr)
{
    const int count = frame.size();
    if (count < 7 || !crc16_trailer_ok(frame) || !modbus_address_accepted(byte_at(frame, 0), slave_addr))
        return std::nullopt;

    ModbusReply reply;
    if (modbus_funtion_code == kModbusWrite && byte_at(frame, 1) == kModbusWrite) {
        // An echo for another register leaves state 6 in force, so the write is still pending.
        if (be16_at(frame, 2) != send_reg)
            return std::nullopt;
        // The cell shows the value the sensor echoed, not the text typed: 70000 goes out as its
        // low 16 bits and shows as 4464.
        if (modbus_index >= 0 && modbus_index < polling_list.size())
            reply.cell = ModbusCell{polling_list[modbus_index].row, kValueColumn, QString::number(be16_at(frame, 4))};
        reply.close_dialog = true;
        reply.reset_write_time = true;
        close_dialog();
        return reply;
    }
    // A read reply, whatever the state: only the read waiting for it shows it (in state 3),
    // any other is dropped and counted.
    const ModbusMatch match = reads.take(frame);
    if (modbus_funtion_code != kModbusRead || match.fate != ModbusFate::Answer || match.values.isEmpty())
        return std::nullopt;
    // Within this class, moving the index for another request or replacing the list also calls
    // reads.missed(), so an Answer still belongs to the row just before the index.
    const int last = modbus_index - 1;  // the register requested last
    if (last >= 0 && last < polling_list.size())
        reply.cell = ModbusCell{polling_list[last].row, kValueColumn, QString::number(match.values.front())};
    reply.reset_write_time = true;
    return reply;
}

bool ModbusPolling::modbus_dialog_show(int row, int column)
{
    if (column != kValueColumn)
        return false;
    for (int i = 0; i < polling_list.size(); ++i) {
        if (polling_list[i].row != row)
            continue;
        if (!modbus_type_writable(polling_list[i].type))
            return false;
        // The index now names the register to write, and the sweep later resumes from this same
        // row.
        modbus_index = i;
        modbus_funtion_code = 0;
        reads.missed();  // reading holds: a reply to the read on the line is dropped
        return true;
    }
    return false;
}

void ModbusPolling::modbus_06_code(const QString &value_text)
{
    // The text is kept unparsed; next_request converts it whenever it builds the write.
    modbus_data = value_text;
    modbus_funtion_code = kModbusWrite;
}
