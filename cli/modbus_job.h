#pragma once
#include "cli/port_job.h"
#include "protocols/modbus_read_match.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <cstdint>
#include <optional>

struct ModbusOptions {
    bool write = false;           // set; else get
    QVector<uint16_t> registers;  // get: every register to read; set: the one to write
    int count = 1;                // get: registers per request (function 3 reads up to 125)
    QString value_text;           // set: the value as typed (checked)
    int slave = 1;
    int timeout_ms = 500;
    int tries = 1;  // requests per register (get) or time-outs for the echo (set)
};

// modbus get / set: the Modbus tab's requests. get reads the registers one request each
// as the register table does (or --count at a time) and waits for each reply for the
// time-out; which request a reply answers is the tab's own rule (ModbusReadMatch), so a
// late reply is dropped, never taken for the next register's. set writes one register as
// the write dialog does and succeeds only on its exact echo.
class ModbusJob : public PortJob {
    Q_OBJECT
public:
    explicit ModbusJob(const ModbusOptions &options);
    void start(SensorLink &link) override;
    void interrupt() override;
    const ModbusOptions &options() const { return options_; }

    // A Modbus exception reply (function with the high bit set, CRC correct): its code.
    static std::optional<int> exception_code(const QByteArray &frame);

private:
    void on_end() override;
    void traffic(double time, const QByteArray &bytes, const QString &direction);
    // get
    ModbusBlock wanted() const { return {options_.registers[step_], options_.count}; }
    void send_request();
    void reply(double time, const QByteArray &frame);
    void reply_missed();
    void finish();
    // set
    void echo(int row, const QString &text);

    ModbusOptions options_;
    int step_ = 0;        // get: the block now (options_.registers[step_], count registers)
    int tries_left_ = 0;  // for this block
    ModbusReadMatch reads_;
    QSet<uint16_t> named_;   // every register the call names: a read may be widened over them
    ModbusBlock read_;       // the read now on the line
    double sent_at_ = -1.0;  // link clock of the request, once its TX event came
    QTimer reply_wait_;      // get: the time-out of the request; set: of the echo
    QTimer hold_;            // get: how long a read that cannot be told apart waits
    QStringList missing_;
    int values_ = 0;
    QByteArray last_request_;
    QByteArray last_reply_;
};
