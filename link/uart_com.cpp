#include "link/uart_com.h"

#include "link/link_clock.h"
#include "link/link_thread.h"
#include "link/port_enumeration.h"
#include "link/port_location.h"
#include "link/singal_signals.h"
#include "link/sys_tick.h"
#include "link/tab_table.h"
#include "link/worker_snapshot.h"
#include "terminal/trace.h"

#include <QElapsedTimer>
#include <QSerialPort>

namespace {

const QString kTx = QStringLiteral("TX");

// Bounds of the single-wire echo wait: the line time of the echo plus a margin.
int echo_timeout_ms(int bytes, int baud)
{
    const double line = baud > 0 ? bytes * 10.0 / baud : 0.0;
    return 50 + int(line * 3000.0);
}

QString hex_dump(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

}  // namespace

UartCom::UartCom(WorkerSnapshot &snapshot, SysTick &tick, const std::atomic<int> &run_flag)
    : snapshot_(snapshot),
      tick_(tick),
      enumeration_(std::make_unique<PortEnumeration>()),
      thread_(std::make_unique<LinkThread>(run_flag))
{
    thread_->start();
}

UartCom::~UartCom() { thread_->stop(); }

void UartCom::attach(SingalBoxSignals *bridge) { signals_ = bridge; }

int UartCom::find_comport()
{
    const QStringList ports = enumeration_->ports();
    if (ports.isEmpty()) {
        trace(QStringLiteral("无可用串口"));
        return 0;
    }
    if (ports == com_list)
        return 0;
    com_list = ports;
    for (const QString &name : com_list)
        trace(QStringLiteral("com_list: %1").arg(name));
    return 1;
}

void UartCom::uart_parameter_set(const QString &name, const QString &baud)
{
    QSerialPort *port = thread_->port();
    // QSerialPort names its lock file after the path it opens: opened as the device
    // itself, one device under two names (a link and its device, two links) is one lock,
    // and a second open through any name is refused as in use. The name shown stays the
    // one given.
    port->setPortName(serial_open_path(name));
    port->setBaudRate(baud.trimmed().toInt());
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
}

int UartCom::open_comport(const QString &name, const QString &baud)
{
    return thread_->call([this, name, baud] {
        QSerialPort *port = thread_->port();
        bool rate_ok = false;
        const int rate = baud.trimmed().toInt(&rate_ok);
        if (port->isOpen() && name == opened_name_ && rate_ok && port->baudRate() == rate) {
            trace(QStringLiteral("串口已打开"));
            return 1;
        }
        if (!close_releases_lock_) {
            QObject::connect(port, &QIODevice::aboutToClose, port, [this] { name_lock_.release(); });
            close_releases_lock_ = true;
        }
        if (port->isOpen())
            port->close();
        uart_parameter_set(name, baud);
        open_failure_ = PortOpenFailure::none;
        // The device's own lock is QSerialPort's; a link's name is locked besides.
        const QString location = port_system_location(name);
        const bool name_free = name.isEmpty() || location == serial_open_path(name) || name_lock_.take(location);
        const bool opened = name_free && !name.isEmpty() && rate_ok && rate > 0 && port->open(QIODevice::ReadWrite);
        if (opened && port->setBaudRate(rate)) {
            port->clearError();
            tick_.COM_WRITE_S = 0.0;  // the first command after an open goes out at once
            opened_name_ = name;
            port_open_ = true;
            ++open_count_;
            trace(QStringLiteral("打开串口成功"));
            trace(QStringLiteral("串口号：%1  波特率：%2  ").arg(name, baud));
            return 1;
        }
        // Read before close(), which replaces the error.
        // A port that opened but refused the rate is no failure of the device itself.
        PortOpenFailure why = PortOpenFailure::busy;
        if (name_free)
            why = opened || name.isEmpty() ? PortOpenFailure::none
                                           : classify_port_open_failure(port->error(), port_path_facts(name));
        open_failure_ = why == PortOpenFailure::none ? PortOpenFailure::other : why;
        port->close();
        name_lock_.release();
        port_open_ = false;
        trace(QStringLiteral("打开串口失败"));
        return 0;
    });
}

void UartCom::close_comport()
{
    thread_->call([this] {
        QSerialPort *port = thread_->port();
        if (port->isOpen())
            port->close();
        port_open_ = false;
        trace(QStringLiteral("已关闭串口"));
        return 0;
    });
}

void UartCom::clear_input()
{
    thread_->call([this] {
        QSerialPort *port = thread_->port();
        if (port->isOpen())
            port->clear(QSerialPort::Input);
        return 0;
    });
}

QString UartCom::port_name() const { return opened_name_; }

std::pair<int, QByteArray> UartCom::rev_data()
{
    QSerialPort *port = thread_->port();
    if (!port || !port->isOpen())
        return {0, {}};
    // A port that fails here reports it, and the link thread closes it (LinkThread).
    if (port->bytesAvailable() == 0)
        port->waitForReadyRead(0);
    const qint64 waiting = port->bytesAvailable();
    if (waiting <= 0)
        return {0, {}};
    const QByteArray bytes = port->read(waiting);
    if (bytes.isEmpty())
        return {0, {}};
    if (tracing())
        trace(hex_dump(bytes));
    if (on_wire)
        on_wire(link_now(), bytes, false);
    return {bytes.size(), bytes};
}

void UartCom::lose_port()
{
    // A vanished or hung-up device never recovers on this descriptor: close it at once,
    // so that the worker sleeps instead of spinning, and let the window say so.
    QSerialPort *port = thread_->port();
    if (!port || !port->isOpen())
        return;
    port->close();
    port_open_ = false;
    trace(QStringLiteral("串口异常"));
    if (on_port_lost)
        on_port_lost(opened_name_);
}

void UartCom::send_data(const QByteArray &bytes)
{
    if (!is_open())
        return;
    if (!thread_->on_link_thread()) {
        // Another thread's send waits on the link thread for the quiet line that every
        // request waits for; it is logged when it goes out.
        thread_->post([this, bytes] {
            if (!thread_->send_when_quiet(bytes))
                send_data(bytes);
        });
        return;
    }
    log_send(bytes);
    if (on_wire)
        on_wire(link_now(), bytes, true);
    write_on_link_thread(bytes);
}

void UartCom::log_send(const QByteArray &bytes)
{
    if (!tab_row(snapshot_.select_tab.load()).logged)
        return;
    const double now = link_now();
    tick_.COM_WRITE_S = now;
    tick_.COM_WRITE_SAVE = now;
    if (signals_)
        emit signals_->singal_comrx(now, bytes.size(), bytes, kTx);
}

void UartCom::write_on_link_thread(const QByteArray &bytes)
{
    QSerialPort *port = thread_->port();
    if (!port || !port->isOpen())
        return;
    const int baud = port->baudRate();
    const int bound = echo_timeout_ms(bytes.size(), baud);

    if (!snapshot_.single_wire.load()) {
        if (port->write(bytes) != bytes.size() || (!bytes.isEmpty() && !port->waitForBytesWritten(bound)))
            trace(QStringLiteral("串口异常"));
        return;
    }

    rx_switch = 1;
    auto fail = [&] {
        trace(QStringLiteral("串口异常"));
        rx_switch = 0;
    };
    if (!port->clear(QSerialPort::Input))
        return fail();
    const qint64 written = port->write(bytes);
    if (written < 0 || (written > 0 && !port->waitForBytesWritten(bound)))
        return fail();
    const int n = int(written);
    if (n > 0) {
        if (port->bytesAvailable() == 0 && !port->waitForReadyRead(bound))
            return fail();
        // Only the echo's own bytes are taken: a prompt reply that arrived in the same
        // read stays waiting as the start of the next frame.
        const QByteArray echo = port->read(std::min<qint64>(port->bytesAvailable(), n));
        const int k = echo.size();
        if (echo == bytes.left(k)) {
            QElapsedTimer waited;
            waited.start();
            while (port->bytesAvailable() < n - k && waited.elapsed() < bound)
                port->waitForReadyRead(int(bound - waited.elapsed()));
            if (port->bytesAvailable() < n - k)
                return fail();
            port->read(n - k);
        }
    }
    rx_switch = 0;
}

void UartCom::set_worker(LinkWorker *worker) { thread_->set_worker(worker); }

void UartCom::shutdown() { thread_->stop(); }

void UartCom::wake() { thread_->wake(); }

void UartCom::start_worker() { thread_->request_worker(); }

bool UartCom::worker_running() const { return thread_->worker_running(); }

int UartCom::workers_started() const { return thread_->workers_started(); }
