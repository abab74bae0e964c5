#pragma once
#include "cli/cli_options.h"
#include "cli/port_job.h"

#include <QByteArray>
#include <QMap>
#include <QTimer>
#include <cstdint>
#include <optional>

// modbus get / set: the Modbus tab's engine. get sweeps the registers once, one request
// each as the register table does; set writes one register as the write dialog does and
// succeeds only when the sensor echoes the request exactly.
class ModbusJob : public PortJob {
    Q_OBJECT
public:
    explicit ModbusJob(const CliOptions &options);
    void start(SensorLink &link) override;
    void interrupt() override;

    // A Modbus exception reply (function with the high bit set, CRC correct): its code.
    static std::optional<int> exception_code(const QByteArray &frame);

private:
    void on_end() override;
    void traffic(const QByteArray &bytes, const QString &direction);
    void value(int row, const QString &text);
    void sweep_done();

    CliOptions options_;
    QMap<int, QString> values_;  // row -> value text
    int requests_ = 0;
    QByteArray last_request_;
    QByteArray last_reply_;
    QTimer write_wait_;  // set: the echo's time-out
};
