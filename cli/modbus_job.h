#pragma once
#include "cli/port_job.h"

#include <QByteArray>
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
// as the register table does (or --count at a time), waits for each reply for the
// time-out, and keeps the line quiet for another time-out after one that stayed away,
// so that a late reply is dropped instead of being taken for the next register's. set
// writes one register as the write dialog does and succeeds only on its exact echo.
class ModbusJob : public PortJob {
    Q_OBJECT
public:
    explicit ModbusJob(const ModbusOptions &options);
    void start(SensorLink &link) override;
    void interrupt() override;
    const ModbusOptions &options() const { return options_; }

    // A Modbus exception reply (function with the high bit set, CRC correct): its code.
    static std::optional<int> exception_code(const QByteArray &frame);
    // The values of a function-3 reply to a read of `count` registers from `slave`;
    // nothing when the frame is no such reply.
    static std::optional<QVector<uint16_t>> read_reply(const QByteArray &frame, int slave, int count);
    // The function-3 request for `count` registers from `first`.
    static QByteArray read_request(int slave, uint16_t first, int count);

private:
    void on_end() override;
    void traffic(double time, const QByteArray &bytes, const QString &direction);
    // get
    void send_request();
    void reply(double time, const QByteArray &frame);
    void reply_missed();
    void next_request();
    // set
    void echo(int row, const QString &text);

    ModbusOptions options_;
    int step_ = 0;        // get: the request now (registers step * count ...)
    int tries_left_ = 0;  // for this request
    bool waiting_ = false;
    double sent_at_ = -1.0;  // link clock of the request, once its TX event came
    QTimer reply_wait_;      // get: the time-out of the request; set: of the echo
    QTimer quiet_;           // get: the line's quiet after a missed reply
    QStringList missing_;
    int values_ = 0;
    QByteArray last_request_;
    QByteArray last_reply_;
};
