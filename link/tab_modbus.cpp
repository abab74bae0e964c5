// Tab 1 on the link: the Modbus register sweep and write.
#include "link/tab_table.h"

#include "link/singal_signals.h"
#include "link/sys_tick.h"
#include "link/uart_com.h"
#include "link/worker_snapshot.h"
#include "protocols/cycle_limits.h"
#include "terminal/trace.h"
#include "ui/language_page.h"

namespace {

// The slave address field, or nothing when it holds no byte-sized number.
std::optional<uint8_t> slave_address(const SnapshotValues &v)
{
    if (!v.modbus_slave_addr || *v.modbus_slave_addr < 0 || *v.modbus_slave_addr > 0xFF)
        return std::nullopt;
    return uint8_t(*v.modbus_slave_addr);
}

// The time-out field as the command cycle; kNoCycle when it is refused.
double timeout(const SnapshotValues &v)
{
    return checked_cycle(v.modbus_timeout_ms, cycle_floor_ms(kModbusExchangeBytes, v.baud), kLongestModbusTimeoutMs);
}

double cycle(const TabView &view, double) { return timeout(view.snapshot.values()); }

CompletionRule replies(const TabView &view)
{
    return {ReplyForm::ModbusRegisters, slave_address(view.snapshot.values())};
}

void request(TabLink &link)
{
    const SnapshotValues v = link.snapshot.values();
    ModbusPolling &modbus = link.state.modbus;
    // Requests sent before the port was closed and opened again await nothing: the
    // first cycle after an open sends at once.
    const int opening = link.uart ? link.uart->open_count() : 0;
    if (opening != link.state.modbus_opening) {
        link.state.modbus_opening = opening;
        modbus.reads.forget();
    }
    const ModbusCycle cycle = modbus.next_request(slave_address(v), timeout(v));
    if (cycle.bytes)
        link.send(*cycle.bytes);
    if (cycle.post_sending && link.bridge)
        emit link.bridge->singal_mb_06_code(ui_text(QStringLiteral("发送中..."), v.language_mode));
}

void reply(TabLink &link, const QByteArray &frame)
{
    ModbusPolling &modbus = link.state.modbus;
    const int dropped = modbus.dropped_replies();
    const auto reply = modbus.modbus_analysis(frame, slave_address(link.snapshot.values()));
    if (modbus.dropped_replies() > dropped && tracing())
        trace(QStringLiteral("丢弃不属于所等请求的应答（共%1个）：%2")
                  .arg(modbus.dropped_replies())
                  .arg(QString::fromLatin1(frame.toHex(' '))));
    if (!reply)
        return;
    if (reply->close_dialog && link.bridge)
        emit link.bridge->singal_mb_s_close();
    if (reply->cell && link.bridge)
        emit link.bridge->singal_mbtable(reply->cell->row, reply->cell->column, reply->cell->text);
    if (reply->reset_write_time)
        link.tick.COM_WRITE_S = 0.0;
}

}  // namespace

extern const TabRow kModbusRow = {TabId::Modbus,   true,     OnSelect::SendOn, &cycle,
                                  &row::short_gap, &replies, &request,         &reply};
