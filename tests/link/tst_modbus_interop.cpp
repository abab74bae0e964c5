// Tab 1 against a Modbus peer that is not ours: libmodbus's RTU server on the far
// end of two pseudo-terminals joined by socat. The sweep must show the registers it
// holds, and a write through the dialog must change them.
#include "link_fixture.h"
#include "model_setup.h"

#include "libmodbus_peer.h"

#include <QTimer>

namespace {

using testsupport::kFirstRegister;
using testsupport::kRegisterCount;
using testsupport::kSlave;
using testsupport::LibmodbusPeer;

// Cells that no sweep has filled may have no item, and item() then returns null. The empty string
// lets the polling comparisons below keep waiting instead of dereferencing null.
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
    // Declared before the fixture and so destroyed after it: the far end of the port outlives the
    // program's side.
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
    // The largest value of a 16-bit register; taken as signed it would show as -1.
    QTRY_COMPARE(cell_text(f.ui(), 1, 2), QStringLiteral("65535"));
    QTRY_COMPARE(cell_text(f.ui(), 2, 2), QStringLiteral("7"));

    // A changed register shows in a later sweep.
    peer.set_register(0x0101, 42);
    QTRY_COMPARE(cell_text(f.ui(), 1, 2), QStringLiteral("42"));
    QVERIFY(peer.served() >= 4);
    // The address column is hexadecimal without prefix or leading zero: 0x0100 shows as "100".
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
    // Queued now, but it fires in the event loop the dialog runs inside the double-click below. It
    // only records what it sees, since a failed QVERIFY in a lambda returns from the lambda alone;
    // the checks follow once the dialog has closed.
    QTimer::singleShot(0, &dialog, [&] {
        opened = dialog.isVisible();
        shown_value = dialog.lineEdit->text();
        dialog.lineEdit->setText(QStringLiteral("77"));
        QTest::mouseClick(dialog.pushButton, Qt::LeftButton);
    });
    // The double-click blocks until the dialog closes. If the echo does not close it, this timer
    // does after 15 seconds and sets forced, so the test fails instead of hanging.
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
    // The echo has closed the dialog by now, so the peer must already hold 77 and no polling is
    // needed. The table catches up in a later sweep, hence the QTRY below.
    QCOMPARE(peer.register_value(0x0200), uint16_t(77));
    QTRY_COMPARE(cell_text(f.ui(), 2, 2), QStringLiteral("77"));
    QCOMPARE(dialog.label_3->text(), QStringLiteral("发送中..."));
    // Not set in this test, so a value other than 0 would mean the write hit the wrong register.
    QCOMPARE(peer.register_value(0x0100), uint16_t(0));
}

LINK_TEST_MAIN(TestModbusInterop)
#include "tst_modbus_interop.moc"
