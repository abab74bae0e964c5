#include "cli/modbus_job.h"

#include "cli/sensor_link.h"
#include "protocols/checksum.h"
#include "protocols/cycle_limits.h"
#include "protocols/modbus_rtu.h"

namespace {

const QString kTx = QStringLiteral("TX");

QString register_text(uint16_t reg) { return QStringLiteral("0x%1").arg(reg, 4, 16, QLatin1Char('0')); }

}  // namespace

ModbusJob::ModbusJob(const CliOptions &options) : options_(options)
{
    write_wait_.setSingleShot(true);
    write_wait_.setInterval(options.timeout_ms);
    connect(&write_wait_, &QTimer::timeout, this, [this] {
        end(ExitCode::no_reply,
            QStringLiteral("no echo of the write to %1 within %2 ms")
                .arg(register_text(options_.registers.first()))
                .arg(options_.timeout_ms));
    });
}

std::optional<int> ModbusJob::exception_code(const QByteArray &frame)
{
    if (frame.size() != 5 || !(uint8_t(frame[1]) & 0x80) || !crc16_trailer_ok(frame))
        return std::nullopt;
    return uint8_t(frame[2]);
}

void ModbusJob::start(SensorLink &link)
{
    link_ = &link;
    const int floor_ms = cycle_floor_ms(kModbusExchangeBytes, options_.baud);
    if (options_.timeout_ms < floor_ms)
        return end(ExitCode::usage,
                   QStringLiteral("--timeout-ms must be at least %1 at %2 bit/s: the reply needs that long")
                       .arg(floor_ms)
                       .arg(options_.baud));
    ModbusPollList list;
    for (int i = 0; i < options_.registers.size(); ++i)
        list << ModbusEntry{i, QString::number(options_.registers[i], 16), QStringLiteral("RW")};
    const bool writing = options_.command == CliCommand::modbus_set;
    link.rev.with_state([&](LinkState &s) {
        s.modbus.set_polling_list(list);
        s.modbus.modbus_index = 0;
        s.modbus.modbus_funtion_code = kModbusRead;
        if (writing)
            s.modbus.modbus_06_code(options_.value_text);
    });
    link.snapshot.update([this](SnapshotValues &v) {
        v.modbus_slave_addr = options_.slave;
        v.modbus_timeout_ms = options_.timeout_ms;
    });
    connect(&link.bridge, &SingalBoxSignals::singal_comrx, this,
            [this](double, int, const QByteArray &bytes, const QString &direction) { traffic(bytes, direction); });
    connect(&link.bridge, &SingalBoxSignals::singal_mbtable, this,
            [this](int row, int, const QString &text) { value(row, text); });
    link.select_tab(TabId::Modbus);
    link.set_sending(true);
}

void ModbusJob::traffic(const QByteArray &bytes, const QString &direction)
{
    if (ended())
        return;
    if (direction == kTx) {
        ++requests_;
        last_request_ = bytes;
        if (options_.command == CliCommand::modbus_set) {
            if (!write_wait_.isActive())
                write_wait_.start();
        } else if (requests_ > options_.registers.size()) {
            // The sweep has started over: every register had its request and its time-out.
            sweep_done();
        }
        return;
    }
    last_reply_ = bytes;
    if (const auto code = exception_code(bytes))
        end(ExitCode::sensor_error,
            QStringLiteral("the sensor answered with Modbus exception %1 (request %2)")
                .arg(*code)
                .arg(QString::fromLatin1(last_request_.toHex(' '))));
}

void ModbusJob::value(int row, const QString &text)
{
    if (ended() || row < 0 || row >= options_.registers.size())
        return;
    const uint16_t reg = options_.registers[row];
    if (options_.command == CliCommand::modbus_set) {
        // The engine has checked function and register; the whole echo must be the request.
        if (last_reply_ != last_request_)
            return end(
                ExitCode::interrupted,
                QStringLiteral("the echo %1 differs from the write %2")
                    .arg(QString::fromLatin1(last_reply_.toHex(' ')), QString::fromLatin1(last_request_.toHex(' '))));
        emit output(QStringLiteral("%1,%2").arg(register_text(reg), text));
        emit event({{QStringLiteral("event"), QStringLiteral("written")},
                    {QStringLiteral("register"), int(reg)},
                    {QStringLiteral("value"), text.toInt()}});
        return end(ExitCode::ok, QStringLiteral("written"));
    }
    if (values_.contains(row))
        return;
    values_.insert(row, text);
    emit output(QStringLiteral("%1,%2").arg(register_text(reg), text));
    emit event({{QStringLiteral("event"), QStringLiteral("register")},
                {QStringLiteral("register"), int(reg)},
                {QStringLiteral("value"), text.toInt()}});
    emit progress({int(values_.size()), int(options_.registers.size()), -1, 0, 0, QString()});
    if (values_.size() == options_.registers.size())
        end(ExitCode::ok, QStringLiteral("%1 registers").arg(values_.size()));
}

void ModbusJob::sweep_done()
{
    QStringList missing;
    for (int i = 0; i < options_.registers.size(); ++i)
        if (!values_.contains(i))
            missing << register_text(options_.registers[i]);
    end(ExitCode::no_reply, QStringLiteral("no reply for %1").arg(missing.join(QLatin1Char(' '))));
}

void ModbusJob::interrupt() { end(ExitCode::interrupted, QStringLiteral("interrupted")); }

void ModbusJob::on_end() { write_wait_.stop(); }
