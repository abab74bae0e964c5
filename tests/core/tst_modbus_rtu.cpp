// Modbus RTU of tab 1: CRC, read and write requests, the polling sweep, the reply
// check and the write dialog's state changes.
#include <QtTest>

#include "protocols/checksum.h"
#include "protocols/modbus_rtu.h"
#include "test_support.h"

using testsupport::hex;

namespace {

ModbusPollList three_registers()
{
    return {{0, "100", QString::fromUtf8(u8"只读")},
            {1, "101", QString::fromUtf8(u8"只读")},
            {2, "200", QString::fromUtf8(u8"读写")}};
}

QByteArray sent(const ModbusCycle &c) { return c.bytes ? *c.bytes : QByteArray("<nothing>"); }

}  // namespace

class TstModbusRtu : public QObject {
    Q_OBJECT
private slots:
    void crc_check_value();
    void read_request_data();
    void read_request();
    void write_request_data();
    void write_request();
    void register_address_data();
    void register_address();
    void writable_type_data();
    void writable_type();
    void sweep_order_data();
    void sweep_order();
    void sweep_skips_unreadable_address();
    void sweep_without_slave_address();
    void empty_list_sends_nothing();
    void shorter_list_starts_new_sweep();
    void reply_rows_data();
    void reply_rows();
    void reply_before_first_request();
    void dialog_opening_data();
    void dialog_opening();
    void write_cycle();
    void write_without_number();
    void close_without_sending();
};

void TstModbusRtu::crc_check_value() { QCOMPARE(crc16_modbus(QByteArray("123456789")), uint16_t(0x4B37)); }

void TstModbusRtu::read_request_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("reg");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("slave 1, 0x0100") << 1 << 0x0100 << hex("01 03 01 00 00 01 85 F6");
    QTest::newRow("0xFF, 0x0100") << 0xFF << 0x0100 << hex("FF 03 01 00 00 01 90 28");
    QTest::newRow("0xFF, 0x0101") << 0xFF << 0x0101 << hex("FF 03 01 01 00 01 C1 E8");
}

void TstModbusRtu::read_request()
{
    QFETCH(int, address);
    QFETCH(int, reg);
    QFETCH(QByteArray, bytes);
    QCOMPARE(modbus_send_cmd(uint8_t(address), kModbusRead, uint16_t(reg)), bytes);
}

void TstModbusRtu::write_request_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("bytes");  // empty: no request
    QTest::newRow("2") << "2" << hex("01 06 02 00 00 02 09 B3");
    QTest::newRow("blanks around") << " 2 " << hex("01 06 02 00 00 02 09 B3");
    QTest::newRow("-1 two's complement") << "-1" << hex("01 06 02 00 FF FF 89 C2");
    QTest::newRow("70000 low 16 bits") << "70000" << hex("01 06 02 00 11 70 85 C6");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("not a number") << "abc" << QByteArray();
    QTest::newRow("fraction") << "2.5" << QByteArray();
}

void TstModbusRtu::write_request()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, bytes);
    const auto out = modbus_06_cmd(1, kModbusWrite, 0x0200, value);
    QCOMPARE(out.value_or(QByteArray()), bytes);
}

void TstModbusRtu::register_address_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("reg");  // -1: not a register
    QTest::newRow("hex digits") << "100" << 0x0100;
    QTest::newRow("0x prefix") << "0x200" << 0x0200;
    QTest::newRow("capital prefix, letters") << "0X1a" << 0x001A;
    QTest::newRow("largest") << "FFFF" << 0xFFFF;
    QTest::newRow("beyond 16 bits") << "10000" << -1;
    QTest::newRow("not hex") << "10g" << -1;
    QTest::newRow("prefix only") << "0x" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("sign") << "-1" << -1;
}

void TstModbusRtu::register_address()
{
    QFETCH(QString, text);
    QFETCH(int, reg);
    const auto got = modbus_register_address(text);
    QCOMPARE(got ? int(*got) : -1, reg);
}

void TstModbusRtu::writable_type_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("writable");
    QTest::newRow("读写") << QString::fromUtf8(u8"读写") << true;
    QTest::newRow("RW") << "RW" << true;
    QTest::newRow("rw lower case") << "rw" << false;
    QTest::newRow("只读") << QString::fromUtf8(u8"只读") << false;
    QTest::newRow("RO") << "RO" << false;
    QTest::newRow("empty") << "" << false;
}

void TstModbusRtu::writable_type()
{
    QFETCH(QString, type);
    QTEST(modbus_type_writable(type), "writable");
}

void TstModbusRtu::sweep_order_data()
{
    QTest::addColumn<bool>("answered");  // every request gets its reply before the next cycle
    QTest::addColumn<QList<QByteArray>>("cycles");
    const QByteArray r100 = hex("01 03 01 00 00 01 85 F6"), r101 = hex("01 03 01 01 00 01 D4 36"),
                     r200 = hex("01 03 02 00 00 01 85 B2"), nothing("<nothing>");
    QTest::newRow("answered") << true << QList<QByteArray>{r100, r101, r200, nothing, r100};
    // A missed reply costs one quiet cycle, so that it cannot land in the next row;
    // after the last register that cycle is the sweep's idle cycle as well.
    QTest::newRow("unanswered") << false << QList<QByteArray>{r100, nothing, r101, nothing, r200, nothing, r100};
}

void TstModbusRtu::sweep_order()
{
    QFETCH(bool, answered);
    QFETCH(QList<QByteArray>, cycles);
    ModbusPolling p;
    p.set_polling_list(three_registers());
    for (const QByteArray &bytes : cycles) {
        const ModbusCycle c = p.next_request(1);
        QCOMPARE(sent(c), bytes);
        QVERIFY(!c.post_sending);
        if (answered && c.bytes)
            QVERIFY(p.modbus_analysis(hex("01 03 02 03 E8 B8 FA"), 1));
    }
}

void TstModbusRtu::sweep_skips_unreadable_address()
{
    ModbusPolling p;
    p.set_polling_list({{0, "100", "RO"}, {1, "zz", "RO"}, {2, "200", "RO"}});
    QCOMPARE(sent(p.next_request(1)), hex("01 03 01 00 00 01 85 F6"));
    QVERIFY(p.modbus_analysis(hex("01 03 02 00 2A 39 9B"), 1));
    QCOMPARE(sent(p.next_request(1)), hex("01 03 02 00 00 01 85 B2"));
    // A reply now belongs to row 2, the register asked last.
    const auto r = p.modbus_analysis(hex("01 03 02 00 2A 39 9B"), 1);
    QVERIFY(r && r->cell);
    QCOMPARE(r->cell->row, 2);
    QCOMPARE(sent(p.next_request(1)), QByteArray("<nothing>"));
}

void TstModbusRtu::sweep_without_slave_address()
{
    ModbusPolling p;
    p.set_polling_list(three_registers());
    QCOMPARE(sent(p.next_request(std::nullopt)), QByteArray("<nothing>"));
    QCOMPARE(p.modbus_index, 0);  // the sweep waits for an address
    QCOMPARE(sent(p.next_request(5)), hex("05 03 01 00 00 01 84 72"));
    // Without an address only the broadcast address is answered.
    QVERIFY(!p.modbus_analysis(hex("05 03 02 00 2A C8 5B"), std::nullopt));
    QVERIFY(p.modbus_analysis(hex("FF 03 02 03 E8 91 2E"), std::nullopt));
}

void TstModbusRtu::empty_list_sends_nothing()
{
    ModbusPolling p;
    for (int i = 0; i < 3; ++i)
        QVERIFY(!p.next_request(1).bytes);
}

void TstModbusRtu::shorter_list_starts_new_sweep()
{
    ModbusPolling p;
    p.set_polling_list(three_registers());
    for (int i = 0; i < 3; ++i) {
        QVERIFY(p.next_request(1).bytes);
        QVERIFY(p.modbus_analysis(hex("01 03 02 03 E8 B8 FA"), 1));
    }
    p.set_polling_list({{0, "300", "RO"}});
    QVERIFY(!p.next_request(1).bytes);
    QCOMPARE(sent(p.next_request(1)), modbus_send_cmd(1, kModbusRead, 0x0300));
}

void TstModbusRtu::reply_rows_data()
{
    QTest::addColumn<int>("requests");  // read requests sent before the reply
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("row");  // -1: dropped
    QTest::addColumn<QString>("text");
    QTest::newRow("first register 1000") << 1 << hex("01 03 02 03 E8 B8 FA") << 0 << "1000";
    // Read replies carry no register: one after its time-out, in the quiet cycle that
    // follows, is dropped rather than shown in the next row.
    QTest::newRow("late reply after a miss") << 2 << hex("01 03 02 03 E8 B8 FA") << -1 << "";
    QTest::newRow("reply after the quiet cycle") << 3 << hex("01 03 02 03 E8 B8 FA") << 1 << "1000";
    QTest::newRow("two registers show the second") << 1 << hex("01 03 04 00 05 00 07 AB F0") << 0 << "7";
    QTest::newRow("0xFF from any slave") << 1 << hex("FF 03 02 03 E8 91 2E") << 0 << "1000";
    QTest::newRow("other slave") << 1 << hex("05 03 02 00 2A C8 5B") << -1 << "";
    QTest::newRow("CRC high byte first") << 1 << hex("01 03 02 03 E8 FA B8") << -1 << "";
    QTest::newRow("six bytes") << 1 << hex("01 03 02 03 E8 B8") << -1 << "";
}

void TstModbusRtu::reply_rows()
{
    QFETCH(int, requests);
    QFETCH(QByteArray, reply);
    QFETCH(int, row);
    QFETCH(QString, text);
    ModbusPolling p;
    p.set_polling_list(three_registers());
    for (int i = 0; i < requests; ++i)
        p.next_request(1);
    const auto r = p.modbus_analysis(reply, 1);
    if (row < 0) {
        QVERIFY(!r);
        return;
    }
    QVERIFY(r && r->cell);
    QCOMPARE(r->cell->row, row);
    QCOMPARE(r->cell->column, 2);
    QCOMPARE(r->cell->text, text);
    QVERIFY(r->reset_write_time);  // the next register goes out at once
    QVERIFY(!r->close_dialog);
}

void TstModbusRtu::reply_before_first_request()
{
    ModbusPolling p;
    p.set_polling_list(three_registers());
    QVERIFY(!p.modbus_analysis(hex("01 03 02 03 E8 B8 FA"), 1));  // nothing asked yet
    // A reply is taken once: a repeated one does not reset the cycle a second time.
    QVERIFY(p.next_request(1).bytes);
    QVERIFY(p.modbus_analysis(hex("01 03 02 03 E8 B8 FA"), 1));
    QVERIFY(!p.modbus_analysis(hex("01 03 02 03 E8 B8 FA"), 1));
}

void TstModbusRtu::dialog_opening_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("index");
    QTest::newRow("value of 读写") << 2 << 2 << true << 2;
    QTest::newRow("value of RW") << 3 << 2 << true << 3;
    QTest::newRow("value of 只读") << 0 << 2 << false << 0;
    QTest::newRow("value of rw") << 4 << 2 << false << 0;
    QTest::newRow("address column") << 2 << 0 << false << 0;
    QTest::newRow("name column") << 2 << 1 << false << 0;
    QTest::newRow("row without address") << 6 << 2 << false << 0;
}

void TstModbusRtu::dialog_opening()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, opens);
    QFETCH(int, index);
    ModbusPolling p;
    ModbusPollList list = three_registers();
    list << ModbusEntry{3, "300", "RW"} << ModbusEntry{4, "400", "rw"};
    p.set_polling_list(list);
    QCOMPARE(p.modbus_dialog_show(row, column), opens);
    QCOMPARE(p.modbus_index, index);
    QCOMPARE(p.modbus_funtion_code, opens ? 0 : 3);
    if (opens) {
        QVERIFY(!p.next_request(1).bytes);  // reading holds while the dialog waits
        QVERIFY(!p.modbus_analysis(hex("01 03 02 03 E8 B8 FA"), 1));
    }
}

void TstModbusRtu::write_cycle()
{
    ModbusPolling p;
    p.set_polling_list(three_registers());
    QVERIFY(p.modbus_dialog_show(2, 2));
    p.modbus_06_code("2");
    for (int i = 0; i < 2; ++i) {  // repeated each cycle until echoed
        const ModbusCycle c = p.next_request(1);
        QCOMPARE(sent(c), hex("01 06 02 00 00 02 09 B3"));
        QVERIFY(c.post_sending);
    }
    QCOMPARE(p.send_reg, uint16_t(0x0200));
    QVERIFY(!p.modbus_analysis(hex("01 06 02 01 00 02 58 73"), 1));  // names another register
    QVERIFY(!p.modbus_analysis(hex("01 03 02 03 E8 B8 FA"), 1));     // not an echo
    QVERIFY(!p.modbus_analysis(hex("01 03 02 00 01 79 84"), 1));     // a late read reply, bytes 2-3 02 00
    QCOMPARE(p.modbus_funtion_code, 6);

    const auto r = p.modbus_analysis(hex("01 06 02 00 00 02 09 B3"), 1);
    QVERIFY(r && r->cell);
    QVERIFY(r->close_dialog);
    QVERIFY(r->reset_write_time);
    QCOMPARE(r->cell->row, 2);
    QCOMPARE(r->cell->text, QString("2"));
    QCOMPARE(p.modbus_funtion_code, 3);
    // Reading resumes with the written register.
    QCOMPARE(sent(p.next_request(1)), hex("01 03 02 00 00 01 85 B2"));
}

void TstModbusRtu::write_without_number()
{
    ModbusPolling p;
    p.set_polling_list(three_registers());
    QVERIFY(p.modbus_dialog_show(2, 2));
    p.modbus_06_code("abc");
    const ModbusCycle c = p.next_request(1);
    QVERIFY(!c.bytes);
    QVERIFY(!c.post_sending);
    QCOMPARE(p.modbus_funtion_code, 6);
}

void TstModbusRtu::close_without_sending()
{
    ModbusPolling p;
    p.set_polling_list({{0, "100", "RO"}, {1, "101", "RW"}, {2, "200", "RW"}});
    p.next_request(1);
    QVERIFY(p.modbus_dialog_show(1, 2));
    p.close_dialog();
    QCOMPARE(sent(p.next_request(1)), hex("01 03 01 01 00 01 D4 36"));
}

QTEST_APPLESS_MAIN(TstModbusRtu)
#include "tst_modbus_rtu.moc"
