#pragma once
// libmodbus's own RTU server as a Modbus peer that is not ours, on the far end of two
// pseudo-terminals joined by socat.
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <modbus.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace testsupport {

constexpr int kSlave = 1;
constexpr int kFirstRegister = 0x0100;
constexpr int kRegisterCount = 0x0101;  // 0x0100 .. 0x0200

// socat's two pseudo-terminals and the libmodbus server on one of them.
class LibmodbusPeer {
public:
    ~LibmodbusPeer() { stop(); }

    // The program's end of the pair, or an empty text (with the reason in `error`).
    QString start(QString *error)
    {
        const QString ours = dir_.path() + QStringLiteral("/A");
        const QString theirs = dir_.path() + QStringLiteral("/B");
        socat_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        socat_.start(QStringLiteral("socat"),
                     {QStringLiteral("pty,raw,echo=0,link=") + ours, QStringLiteral("pty,raw,echo=0,link=") + theirs});
        if (!socat_.waitForStarted(5000)) {
            *error = QStringLiteral("socat did not start");
            return {};
        }
        for (int i = 0; i < 500 && !(QFileInfo::exists(ours) && QFileInfo::exists(theirs)); ++i)
            QTest::qWait(10);
        if (!QFileInfo::exists(ours) || !QFileInfo::exists(theirs)) {
            *error = QStringLiteral("socat made no links");
            return {};
        }

        const QByteArray device = theirs.toLocal8Bit();
        ctx_ = modbus_new_rtu(device.constData(), 9600, 'N', 8, 1);
        mapping_ = modbus_mapping_new_start_address(0, 0, 0, 0, kFirstRegister, kRegisterCount, 0, 0);
        if (!ctx_ || !mapping_ || modbus_set_slave(ctx_, kSlave) != 0 || modbus_connect(ctx_) != 0) {
            *error = QStringLiteral("libmodbus: ") + QString::fromLocal8Bit(modbus_strerror(errno));
            return {};
        }
        // Short waits for a request, so that the server sees the stop flag.
        modbus_set_indication_timeout(ctx_, 0, 100000);
        server_ = std::thread([this] { serve(); });
        return ours;
    }

    void set_register(int address, uint16_t value)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        mapping_->tab_registers[address - kFirstRegister] = value;
    }

    uint16_t register_value(int address)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return mapping_->tab_registers[address - kFirstRegister];
    }

    int served() const { return served_.load(); }

    void stop()
    {
        stopping_ = true;
        if (server_.joinable())
            server_.join();
        if (ctx_) {
            modbus_close(ctx_);
            modbus_free(ctx_);
            ctx_ = nullptr;
        }
        if (mapping_) {
            modbus_mapping_free(mapping_);
            mapping_ = nullptr;
        }
        if (socat_.state() != QProcess::NotRunning) {
            socat_.terminate();
            if (!socat_.waitForFinished(5000)) {
                socat_.kill();
                socat_.waitForFinished(5000);
            }
        }
    }

private:
    void serve()
    {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!stopping_) {
            const int length = modbus_receive(ctx_, query);
            if (length <= 0)
                continue;  // time-out, another slave's request or a damaged frame
            std::lock_guard<std::mutex> lock(mutex_);
            if (modbus_reply(ctx_, query, length, mapping_) > 0)
                ++served_;
        }
    }

    QTemporaryDir dir_;
    QProcess socat_;
    modbus_t *ctx_ = nullptr;
    modbus_mapping_t *mapping_ = nullptr;
    std::thread server_;
    std::mutex mutex_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> served_{0};
};

}  // namespace testsupport
