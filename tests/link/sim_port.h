#pragma once
// The program's end of a virtual sensor's line for the sim tests: a plain QSerialPort
// that sends framed packets and reads back whole packets by their length field.
#include "protocols/byte_fields.h"
#include "protocols/checksum.h"
#include "protocols/framed_packet.h"

#include <QSerialPort>
#include <QString>

class SimPort {
public:
    static constexpr int kWaitMs = 5000;

    explicit SimPort(const QString &path, int rate = 9600)
    {
        port_.setPortName(path);
        port_.setBaudRate(rate);
        port_.open(QIODevice::ReadWrite);
    }

    bool is_open() const { return port_.isOpen(); }
    QString error() const { return port_.errorString(); }
    QSerialPort &port() { return port_; }
    bool set_rate(int rate) { return port_.setBaudRate(rate); }
    // Forgets everything received so far.
    void clear()
    {
        buffer_.clear();
        port_.clear(QSerialPort::Input);
    }

    bool send(const QByteArray &bytes)
    {
        return port_.write(bytes) == bytes.size() && port_.waitForBytesWritten(kWaitMs);
    }

    // n bytes, or fewer when the wait runs out.
    QByteArray read(int n, int timeout_ms = kWaitMs)
    {
        while (buffer_.size() < n && port_.waitForReadyRead(timeout_ms))
            buffer_ += port_.readAll();
        buffer_ += port_.readAll();
        const QByteArray out = buffer_.left(n);
        buffer_.remove(0, out.size());
        return out;
    }

    // One whole packet by its length field; empty when none comes.
    QByteArray read_packet(int timeout_ms = kWaitMs)
    {
        const QByteArray head = read(4, timeout_ms);
        if (head.size() < 4) {
            buffer_.prepend(head);
            return {};
        }
        const QByteArray rest = read(be16_at(head, 2) - 4, timeout_ms);
        return head + rest;
    }

    QByteArray exchange(const QByteArray &request, int timeout_ms = kWaitMs)
    {
        if (!send(request))
            return {};
        return read_packet(timeout_ms);
    }

    // Whether anything at all arrives within the wait.
    bool anything_within(int timeout_ms)
    {
        return !buffer_.isEmpty() || port_.bytesAvailable() > 0 || port_.waitForReadyRead(timeout_ms);
    }

private:
    QSerialPort port_;
    QByteArray buffer_;
};
