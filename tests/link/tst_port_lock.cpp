// One sensor, one user: the window holds the device itself, whatever name it was opened
// by (a link, the device, another link), so a second port manager that opens the same
// device under another name is refused as in use, and so is the window when another
// holds it. As root the terminal's exclusive mode stops nobody: the lock must.
#include "link/port_name_lock.h"
#include "link/sys_tick.h"
#include "link/uart_com.h"
#include "link/worker_snapshot.h"
#include "link_fixture.h"
#include "ui/own_texts.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSerialPort>
#include <QTimer>

namespace {

// Another program's port manager: the window's own, on a link of its own.
struct OtherProgram {
    WorkerSnapshot snapshot;
    SysTick tick;
    std::atomic<int> run_flag{0};
    UartCom uart{snapshot, tick, run_flag};
};

}  // namespace

class TestPortLock : public QObject {
    Q_OBJECT
private slots:
    void second_open_under_another_name_is_refused_data();
    void second_open_under_another_name_is_refused();
    void name_lock_is_the_one_qt_serial_port_takes_data();
    void name_lock_is_the_one_qt_serial_port_takes();
};

void TestPortLock::second_open_under_another_name_is_refused_data()
{
    QTest::addColumn<QString>("window_name");  // link, device or link2 (a second link)
    QTest::addColumn<QString>("other_name");
    QTest::addColumn<bool>("window_first");
    QTest::newRow("the window through a link, then the device") << "link"
                                                                << "device" << true;
    QTest::newRow("the window through the device, then a link") << "device"
                                                                << "link" << true;
    QTest::newRow("two links to one device") << "link"
                                             << "link2" << true;
    QTest::newRow("the device held, the window through a link") << "link"
                                                                << "device" << false;
    QTest::newRow("a link held, the window through the device") << "device"
                                                                << "link" << false;
}

void TestPortLock::second_open_under_another_name_is_refused()
{
    QFETCH(QString, window_name);
    QFETCH(QString, other_name);
    QFETCH(bool, window_first);
    LinkFixture f;
    const QString link2 = f.dir.path() + QStringLiteral("/sensor-again");
    QVERIFY(QFile::link(f.sensor().device_path(), link2));
    const auto path = [&](const QString &name) {
        return name == QLatin1String("link") ? f.link()
                                             : (name == QLatin1String("link2") ? link2 : f.sensor().device_path());
    };
    // Names as the user gave them stay in the list and on the window.
    f.ui().comboBox->addItem(f.sensor().device_path());
    OtherProgram other;

    if (window_first) {
        QVERIFY(f.open_path(path(window_name)));
        QVERIFY(!other.uart.open_comport(path(other_name), QStringLiteral("9600")));
        QCOMPARE(other.uart.last_open_failure(), PortOpenFailure::busy);
        QVERIFY(!other.uart.is_open());
        QCOMPARE(f.ui().comboBox->currentText(), path(window_name));
        QCOMPARE(f.ctx->uart_app.port_name(), path(window_name));
        return;
    }
    QVERIFY(other.uart.open_comport(path(other_name), QStringLiteral("9600")));
    QString shown;
    QTimer::singleShot(0, [&] {
        shown = f.ctx->w_dialog.label->text();
        f.ctx->w_dialog.pushButton->click();
    });
    QVERIFY(!f.open_path(path(window_name)));  // returns once the dialog is closed
    QCOMPARE(f.ctx->uart_app.last_open_failure(), PortOpenFailure::busy);
    QCOMPARE(shown, own_text(u8"串口被占用", 0));
    QCOMPARE(com_open_flag.load(), 0);

    // Once the other lets go, the window opens it.
    other.uart.close_comport();
    f.ui().pushButton->setText(QStringLiteral("打开串口"));
    QVERIFY(f.open_path(path(window_name)));
}

void TestPortLock::name_lock_is_the_one_qt_serial_port_takes_data()
{
    QTest::addColumn<bool>("device");
    QTest::newRow("a link's path") << false;
    QTest::newRow("a device in /dev") << true;
}

void TestPortLock::name_lock_is_the_one_qt_serial_port_takes()
{
    QFETCH(bool, device);
    LinkFixture f;
    // Another program that knows nothing of links: QSerialPort alone, by that name.
    const QString path = device ? f.sensor().device_path() : f.link();
    QSerialPort holder(path);
    QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    PortNameLock lock;
    QVERIFY(!lock.take(path));
    holder.close();
    QVERIFY(lock.take(path));
    QVERIFY(!holder.open(QIODevice::ReadWrite));
    lock.release();
    QVERIFY(holder.open(QIODevice::ReadWrite));
}

LINK_TEST_MAIN(TestPortLock)
#include "tst_port_lock.moc"
