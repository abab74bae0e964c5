// Tab 1 against a Modbus peer that is not ours: libmodbus's RTU server on the far
// end of two pseudo-terminals joined by socat. The sweep must show the registers it
// holds, and a write through the dialog must change them.
#include "link_fixture.h"
#include "model_setup.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <modbus.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace {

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

QString cell_text(MainUi &ui, int row, int column)
{
    const QTableWidgetItem *item = ui.tableWidget->item(row, column);
    return item ? item->text() : QString();
}

}  // namespace

class TestModbusInterop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::drop_offscreen_notices(); }
    void sweep_shows_libmodbus_registers();
    void write_changes_libmodbus_register();
};

void TestModbusInterop::sweep_shows_libmodbus_registers()
{
    LibmodbusPeer peer;
    QString error;
    const QString port = peer.start(&error);
    QVERIFY2(!port.isEmpty(), qPrintable(error));
    peer.set_register(0x0100, 1234);
    peer.set_register(0x0101, 65535);
    peer.set_register(0x0200, 7);

    LinkFixture f(QStringList{port},
                  [] { QVERIFY(modelsetup::write_model(QStringLiteral("demo"), modelsetup::sample_ini())); });
    f.select_tab(1);
    QVERIFY(f.open_path(port));
    QTRY_COMPARE(cell_text(f.ui(), 0, 2), QStringLiteral("1234"));
    QTRY_COMPARE(cell_text(f.ui(), 1, 2), QStringLiteral("65535"));
    QTRY_COMPARE(cell_text(f.ui(), 2, 2), QStringLiteral("7"));

    // A changed register shows in a later sweep.
    peer.set_register(0x0101, 42);
    QTRY_COMPARE(cell_text(f.ui(), 1, 2), QStringLiteral("42"));
    QVERIFY(peer.served() >= 4);
    QCOMPARE(f.ui().tableWidget->item(0, 0)->text(), QStringLiteral("100"));
    QCOMPARE(f.ui().tableWidget->item(2, 1)->text(), QStringLiteral("从机地址"));
}

void TestModbusInterop::write_changes_libmodbus_register()
{
    LibmodbusPeer peer;
    QString error;
    const QString port = peer.start(&error);
    QVERIFY2(!port.isEmpty(), qPrintable(error));
    peer.set_register(0x0200, 1);

    LinkFixture f(QStringList{port},
                  [] { QVERIFY(modelsetup::write_model(QStringLiteral("demo"), modelsetup::sample_ini())); });
    f.select_tab(1);
    f.ui().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.ui()));
    QVERIFY(f.open_path(port));
    QTRY_COMPARE(cell_text(f.ui(), 2, 2), QStringLiteral("1"));

    ModbusDialog &dialog = f.ctx->modbus_app;
    bool opened = false;
    QString shown_value;
    QTimer::singleShot(0, &dialog, [&] {
        opened = dialog.isVisible();
        shown_value = dialog.lineEdit->text();
        dialog.lineEdit->setText(QStringLiteral("77"));
        QTest::mouseClick(dialog.pushButton, Qt::LeftButton);
    });
    bool forced = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dialog, [&] {
        if (dialog.isVisible()) {
            forced = true;
            dialog.close();
        }
    });
    guard.start(15000);

    QTableWidget *table = f.ui().tableWidget;
    const QPoint at = table->visualRect(table->model()->index(2, 2)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);  // returns once closed
    guard.stop();

    QVERIFY(opened);
    QVERIFY2(!forced, "the dialog was not closed by the echo");
    QCOMPARE(shown_value, QStringLiteral("1"));
    QCOMPARE(peer.register_value(0x0200), uint16_t(77));
    QTRY_COMPARE(cell_text(f.ui(), 2, 2), QStringLiteral("77"));
    QCOMPARE(dialog.label_3->text(), QStringLiteral("发送中..."));
    QCOMPARE(peer.register_value(0x0100), uint16_t(0));
}

LINK_TEST_MAIN(TestModbusInterop)
#include "tst_modbus_interop.moc"
