// The Modbus tab as the link drives it: the register sweep's reads and the dialog's writes,
// every frame handed to the reply check under the tab's slave address.
#include "fuzz/scenarios.h"
#include "protocols/byte_fields.h"
#include "protocols/checksum.h"
#include "protocols/reply_framing.h"

namespace {

ModbusPollList poll_list(int registers, uint16_t first, uint8_t layout)
{
    ModbusPollList list;
    const QString type = (layout & 0x80) ? QStringLiteral("RW") : QString::fromUtf8(u8"只读");
    for (int i = 0; i < registers; ++i) {
        const bool no_register = i < 7 && (layout >> i & 1);
        const QString address =
            no_register ? QStringLiteral("0x1g") : QString::number((first + i) & 0xFFFF, 16).toUpper();
        list.append(ModbusEntry{2 * i, address, i % 2 ? QString::fromUtf8(u8"读写") : type});
    }
    return list;
}

}  // namespace

ModbusScenario::ModbusScenario(const ModbusSetup &setup)
    : slave_(setup.no_slave ? std::nullopt : std::optional<uint8_t>(setup.slave)),
      timeout_(setup.timeout_ms / 1000.0)
{
    polling_.set_polling_list(poll_list(setup.registers, setup.first, setup.layout));
}

QByteArray ModbusScenario::cycle(double)
{
    const ModbusCycle cycle = polling_.next_request(slave_, timeout_);
    if (!cycle.bytes)
        return {};
    const QByteArray &request = *cycle.bytes;
    FUZZ_CHECK(slave_ && request.size() == 8 && crc16_trailer_ok(request));
    FUZZ_CHECK(byte_at(request, 0) == *slave_);
    const uint8_t function = byte_at(request, 1);
    FUZZ_CHECK(function == kModbusRead || function == kModbusWrite);
    if (function == kModbusRead)
        FUZZ_CHECK(be16_at(request, 4) >= 1 && be16_at(request, 4) <= kModbusLongestRead);
    return request;
}

void ModbusScenario::frame(const QByteArray &frame)
{
    (void)reply_completion(CompletionRule{ReplyForm::ModbusRegisters, slave_}, frame.constData(), frame.size());
    const bool writing = polling_.modbus_funtion_code == kModbusWrite;
    const auto reply = polling_.modbus_analysis(frame, slave_);
    // Dropped replies only ever add up.
    FUZZ_CHECK(polling_.dropped_replies() >= dropped_);
    dropped_ = polling_.dropped_replies();
    if (!reply)
        return;
    FUZZ_CHECK(modbus_address_accepted(byte_at(frame, 0), slave_));
    if (reply->cell) {
        bool listed = false;
        for (const ModbusEntry &entry : polling_.polling_list)
            listed = listed || entry.row == reply->cell->row;
        FUZZ_CHECK(listed && reply->cell->column == ModbusPolling::kValueColumn);
        bool number = false;
        const int value = reply->cell->text.toInt(&number);
        FUZZ_CHECK(number && value >= 0 && value <= 0xFFFF);
    }
    // Only a write's echo closes the dialog, and reading goes on after it.
    FUZZ_CHECK(!reply->close_dialog || (writing && polling_.modbus_funtion_code == kModbusRead));
}

void ModbusScenario::action(uint8_t which, FuzzInput &args)
{
    switch (which % 4) {
    case 0: {  // a double-click on a cell, then "发送" with a value
        const int row = args.byte() % 32;
        const int column = args.byte() % 3;
        if (polling_.modbus_dialog_show(row, column))
            polling_.modbus_06_code(QString::fromLatin1(args.rest()));
        break;
    }
    case 1: polling_.close_dialog(); break;
    case 2: {  // another model is loaded
        const int registers = args.byte() % 16;
        const uint16_t first = args.u16();
        polling_.set_polling_list(poll_list(registers, first, args.byte()));
        break;
    }
    default: polling_.reads.forget(); break;  // the port was opened again
    }
}
