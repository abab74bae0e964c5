// Tab 1 of the tab dispatch: the Modbus register sweep and write.
#include "link/com_rev_data.h"

#include "protocols/cycle_limits.h"

#include "link/singal_signals.h"
#include "link/sys_tick.h"
#include "link/uart_com.h"
#include "link/worker_snapshot.h"
#include "ui/language_page.h"

namespace {

// The slave address field, or nothing when it holds no byte-sized number.
std::optional<uint8_t> slave_address(const SnapshotValues &v)
{
    if (!v.modbus_slave_addr || *v.modbus_slave_addr < 0 || *v.modbus_slave_addr > 0xFF)
        return std::nullopt;
    return uint8_t(*v.modbus_slave_addr);
}

}  // namespace

double ComRevData::modbus_cycle_s(double) const
{
    const SnapshotValues v = snapshot_.values();
    return checked_cycle(v.modbus_timeout_ms, cycle_floor_ms(kModbusExchangeBytes, v.baud), kLongestModbusTimeoutMs);
}

CompletionRule ComRevData::modbus_replies() const
{
    return {ReplyForm::ModbusRegisters, slave_address(snapshot_.values())};
}

void ComRevData::modbus_cycle()
{
    const SnapshotValues v = snapshot_.values();
    // A request sent before the port was closed and opened again awaits nothing: the
    // first cycle after an open sends at once.
    const int opening = uart_ ? uart_->open_count() : 0;
    if (opening != modbus_opening_) {
        modbus_opening_ = opening;
        state_.modbus.awaiting_reply = false;
    }
    const ModbusCycle cycle = state_.modbus.next_request(slave_address(v));
    if (cycle.bytes)
        send(*cycle.bytes);
    if (cycle.post_sending && signals_)
        emit signals_->singal_mb_06_code(ui_text(QStringLiteral("发送中..."), v.language_mode));
}

void ComRevData::modbus_reply(const QByteArray &frame)
{
    const auto reply = state_.modbus.modbus_analysis(frame, slave_address(snapshot_.values()));
    if (!reply)
        return;
    if (reply->close_dialog && signals_)
        emit signals_->singal_mb_s_close();
    if (reply->cell && signals_)
        emit signals_->singal_mbtable(reply->cell->row, reply->cell->column, reply->cell->text);
    if (reply->reset_write_time)
        tick_.COM_WRITE_S = 0.0;
}
