// Modbus RTU of tab 1: CRC, read and write requests, the polling sweep, which request a
// read reply answers (the widened read after a miss, the fate of each reply, a sweep
// against a sensor late by 0 to 4.5 time-outs), the reply check and the write dialog's
// state changes.
#include <QtTest>

#include <deque>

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

constexpr double kTimeout = 0.5;  // the time-out field's seconds

QByteArray with_crc(const char *spaced)
{
    QByteArray bytes = hex(spaced);
    append_crc16(bytes);
    return bytes;
}

QByteArray sent(const ModbusCycle &c) { return c.bytes ? *c.bytes : QByteArray("<nothing>"); }

// The values of the sensor in the sweep tests, each register its own, so a value shown in
// another register's row is seen; by row of three_registers().
const QVector<uint16_t> kRowRegister{0x0100, 0x0101, 0x0200};
const QMap<uint16_t, uint16_t> kSensorValues{{0x0100, 1111}, {0x0101, 2222}, {0x0200, 3}};

// What a sensor with kSensorValues answers to a read request from slave 1.
QByteArray sensor_reply(const QByteArray &request)
{
    const uint16_t first = uint16_t((uint8_t(request[2]) << 8) | uint8_t(request[3]));
    const int count = (uint8_t(request[4]) << 8) | uint8_t(request[5]);
    QByteArray reply;
    reply.append(char(1));
    reply.append(char(kModbusRead));
    reply.append(char(2 * count));
    for (int i = 0; i < count; ++i) {
        const uint16_t value = kSensorValues.value(uint16_t(first + i));
        reply.append(char(value >> 8));
        reply.append(char(value & 0xFF));
    }
    append_crc16(reply);
    return reply;
}

struct LateSweep {
    QStringList wrong;       // values shown under another register's row
    QSet<int> rows_shown;    // rows that got their own value
    QList<QByteArray> sent;  // requests, in order
};

// Tab 1 as the link drives it, against a sensor that answers every read `lateness`
// time-outs after it, in the order asked: a cycle fires a time-out after the last request,
// or at once after a reply that asked for the next one. The line itself takes 1 % of a
// time-out for a reply (and for the quiet before the next request).
LateSweep sweep_against_late_sensor(double lateness, double time_outs)
{
    constexpr double kLine = 0.01;
    ModbusPolling p;
    p.set_polling_list(three_registers());
    LateSweep run;
    double now = 0.0;
    double next_cycle = 0.0;
    double last_reply = 0.0;
    std::deque<std::pair<double, QByteArray>> replies;  // arrival, bytes
    while (now < time_outs) {
        if (!replies.empty() && replies.front().first <= next_cycle) {
            now = replies.front().first;
            const QByteArray reply = replies.front().second;
            replies.pop_front();
            const auto taken = p.modbus_analysis(reply, 1);
            if (taken && taken->cell) {
                const int row = taken->cell->row;
                const QString own = QString::number(kSensorValues.value(kRowRegister.value(row)));
                if (taken->cell->text == own)
                    run.rows_shown << row;
                else
                    run.wrong << QStringLiteral("row %1 showed %2 at %3").arg(row).arg(taken->cell->text).arg(now);
            }
            if (taken && taken->reset_write_time)
                next_cycle = now + kLine;
            continue;
        }
        now = next_cycle;
        next_cycle = now + 1.0;
        const ModbusCycle cycle = p.next_request(1, kTimeout);
        if (!cycle.bytes)
            continue;
        run.sent << *cycle.bytes;
        last_reply = std::max(now + lateness, last_reply) + kLine;
        replies.emplace_back(last_reply, sensor_reply(*cycle.bytes));
    }
    return run;
}

}  // namespace

class TstModbusRtu : public QObject {
    Q_OBJECT
private slots:
    void crc_check_value();
    void read_request_data();
    void read_request();
    void block_read_request_data();
    void block_read_request();
    void write_request_data();
    void write_request();
    void register_address_data();
    void register_address();
    void writable_type_data();
    void writable_type();
    void sweep_order_data();
    void sweep_order();
    void widened_read_data();
    void widened_read();
    void reply_fate_data();
    void reply_fate();
    void held_cycles_data();
    void held_cycles();
    void late_replies_never_show_in_another_row_data();
    void late_replies_never_show_in_another_row();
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
    QCOMPARE(modbus_read_cmd(uint8_t(address), {uint16_t(reg), 1}), bytes);
}

void TstModbusRtu::block_read_request_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("two from 0") << 0x0000 << 2 << hex("01 03 00 00 00 02 C4 0B");
    QTest::newRow("two from 0x0100") << 0x0100 << 2 << hex("01 03 01 00 00 02 C5 F7");
    QTest::newRow("125 from 0x0100") << 0x0100 << 125 << with_crc("01 03 01 00 00 7D");
}

void TstModbusRtu::block_read_request()
{
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(QByteArray, bytes);
    QCOMPARE(modbus_read_cmd(1, {uint16_t(first), count}), bytes);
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
    // After a missed reply the next register is read with its listed neighbour, two
    // registers, so that the missed reply cannot be taken for it. 0x200 has no listed
    // neighbour: it waits four cycles for the replies still due, then they count as lost.
    const QByteArray r100_101 = hex("01 03 01 00 00 02 C5 F7");
    QTest::newRow("unanswered") << false
                                << QList<QByteArray>{r100,    r100_101, nothing, nothing, nothing, nothing, r200,
                                                     nothing, r100_101, nothing, nothing, nothing, nothing, r101};
}

void TstModbusRtu::sweep_order()
{
    QFETCH(bool, answered);
    QFETCH(QList<QByteArray>, cycles);
    ModbusPolling p;
    p.set_polling_list(three_registers());
    for (const QByteArray &bytes : cycles) {
        const ModbusCycle c = p.next_request(1, kTimeout);
        QCOMPARE(sent(c), bytes);
        QVERIFY(!c.post_sending);
        if (answered && c.bytes)
            QVERIFY(p.modbus_analysis(hex("01 03 02 03 E8 B8 FA"), 1));
    }
}

void TstModbusRtu::widened_read_data()
{
    QTest::addColumn<int>("first");  // the wanted block
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("unanswered");  // sizes of the requests still unanswered
    QTest::addColumn<QList<int>>("known");       // registers that exist besides the wanted ones
    QTest::addColumn<int>("read_first");         // -1: the read waits
    QTest::addColumn<int>("read_count");
    const QList<int> listed{0x100, 0x101, 0x200};
    QTest::newRow("nothing unanswered: the register alone") << 0x101 << 1 << QList<int>{} << listed << 0x101 << 1;
    QTest::newRow("a single read unanswered: with the next register")
        << 0x100 << 1 << QList<int>{1} << listed << 0x100 << 2;
    QTest::newRow("no next register: with the one before") << 0x101 << 1 << QList<int>{1} << listed << 0x100 << 2;
    QTest::newRow("no neighbour: waits") << 0x200 << 1 << QList<int>{1} << listed << -1 << 0;
    QTest::newRow("only an unknown neighbour: waits") << 0x200 << 1 << QList<int>{1} << QList<int>{0x202} << -1 << 0;
    QTest::newRow("a pair unanswered: the size is free") << 0x200 << 1 << QList<int>{2} << listed << 0x200 << 1;
    QTest::newRow("one and two unanswered: three, one on each side")
        << 0x101 << 1 << QList<int>{1, 2} << QList<int>{0x100, 0x102} << 0x100 << 3;
    QTest::newRow("one and two unanswered: three after it")
        << 0x101 << 1 << QList<int>{1, 2} << QList<int>{0x102, 0x103} << 0x101 << 3;
    QTest::newRow("one and two unanswered: three from before")
        << 0x102 << 1 << QList<int>{2, 1} << QList<int>{0x100, 0x101} << 0x100 << 3;
    QTest::newRow("one and two unanswered, two known: waits") << 0x100 << 1 << QList<int>{1, 2} << listed << -1 << 0;
    QTest::newRow("a block of two unanswered: three") << 0x100 << 2 << QList<int>{2} << QList<int>{0x102} << 0x100 << 3;
    QTest::newRow("register 0 has none before") << 0x0000 << 1 << QList<int>{1} << QList<int>{0xFFFF} << -1 << 0;
    QTest::newRow("register 0xFFFF has none after")
        << 0xFFFF << 1 << QList<int>{1} << QList<int>{0x0000, 0xFFFE} << 0xFFFE << 2;
    QTest::newRow("125 registers cannot grow") << 0x100 << 125 << QList<int>{125} << QList<int>{0xFF, 0x17D} << -1 << 0;
}

void TstModbusRtu::widened_read()
{
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(QList<int>, unanswered);
    QFETCH(QList<int>, known);
    QFETCH(int, read_first);
    QFETCH(int, read_count);
    ModbusReadMatch reads;
    for (const int size : unanswered) {
        reads.sent({0x7000, size}, {0x7000, size});
        reads.missed();
    }
    QSet<uint16_t> registers;
    for (const int reg : known)
        registers.insert(uint16_t(reg));
    const auto read = reads.next_read({uint16_t(first), count}, registers);
    QCOMPARE(read ? int(read->first) : -1, read_first);
    QCOMPARE(read ? read->count : 0, read_count);
}

void TstModbusRtu::reply_fate_data()
{
    // Events, in order: "S<first>:<count>" a read sent for its last register (the wanted
    // block is 1 register, or the whole read when it is written "S<first>:<count>=");
    // "M" the time-out of the read waiting; "R<hex>" a reply (CRC added), answered with
    // its fate and values.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("fates");  // per reply: answer <values>, late, unmatched, exception <code>
    QTest::newRow("the reply to the read waiting")
        << QStringList{"S100:1", "R01030203E8"} << QStringList{"answer 1000"};
    QTest::newRow("the same reply again")
        << QStringList{"S100:1", "R01030203E8", "R01030203E8"} << QStringList{"answer 1000", "unmatched"};
    QTest::newRow("after the time-out: late") << QStringList{"S100:1", "M", "R01030203E8"} << QStringList{"late"};
    QTest::newRow("unasked") << QStringList{"R01030203E8"} << QStringList{"unmatched"};
    // After a miss the next read is of two registers; the missed one's reply is told apart
    // by its size and the widened read's reply shows its wanted register.
    QTest::newRow("missed reply, then the widened read's")
        << QStringList{"S100:1", "M", "S100:2", "R0103020457", "R010304045708AE"} << QStringList{"late", "answer 2222"};
    // The sensor answers in order: the widened read's reply means the missed one's is lost.
    QTest::newRow("a later read's reply ends the wait for earlier ones")
        << QStringList{"S100:1", "M", "S100:2", "R010304045708AE", "R0103020457"}
        << QStringList{"answer 2222", "unmatched"};
    QTest::newRow("a reply of a size nobody asked for")
        << QStringList{"S100:1", "M", "S100:2", "R010306000100020003"} << QStringList{"unmatched"};
    // A single register waiting alone takes a longer reply's last register.
    QTest::newRow("two registers for one: the last")
        << QStringList{"S100:1", "R010304000500 07"} << QStringList{"answer 7"};
    QTest::newRow("two registers for one, another read unanswered")
        << QStringList{"S100:3", "M", "S200:1", "R010304000500 07"} << QStringList{"unmatched"};
    QTest::newRow("a block read") << QStringList{"S100:2=", "R010304045708AE"} << QStringList{"answer 1111 2222"};
    QTest::newRow("exception to the only read") << QStringList{"S100:1", "R018302"} << QStringList{"exception 2"};
    QTest::newRow("exception with a read unanswered")
        << QStringList{"S100:1", "M", "S100:2", "R018302"} << QStringList{"unmatched"};
    QTest::newRow("a write echo is no read reply")
        << QStringList{"S100:1", "R0106020000 02"} << QStringList{"unmatched"};
    QTest::newRow("byte count and length disagree") << QStringList{"S100:1", "R01030403E8"} << QStringList{"unmatched"};
}

void TstModbusRtu::reply_fate()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, fates);
    ModbusReadMatch reads;
    QStringList got;
    for (const QString &e : events) {
        if (e.startsWith(QLatin1Char('S'))) {
            const QStringList parts = e.mid(1).remove(QLatin1Char('=')).split(QLatin1Char(':'));
            const ModbusBlock read{uint16_t(parts[0].toUInt(nullptr, 16)), parts[1].toInt()};
            const ModbusBlock wanted = e.endsWith(QLatin1Char('=')) ? read : ModbusBlock{uint16_t(read.last()), 1};
            reads.sent(read, wanted);
        } else if (e == QLatin1String("M")) {
            reads.missed();
        } else {
            const ModbusMatch m = reads.take(with_crc(e.mid(1).toLatin1().constData()));
            QString fate;
            switch (m.fate) {
            case ModbusFate::Answer:
                fate = QStringLiteral("answer");
                for (const uint16_t v : m.values)
                    fate += QLatin1Char(' ') + QString::number(v);
                break;
            case ModbusFate::Late: fate = QStringLiteral("late"); break;
            case ModbusFate::Unmatched: fate = QStringLiteral("unmatched"); break;
            case ModbusFate::Exception: fate = QStringLiteral("exception %1").arg(m.exception_code); break;
            }
            got << fate;
        }
    }
    QCOMPARE(got, fates);
    int dropped = 0;
    for (const QString &f : fates)
        dropped += f == QLatin1String("late") || f == QLatin1String("unmatched");
    QCOMPARE(reads.late_replies() + reads.unmatched_replies(), dropped);
}

void TstModbusRtu::held_cycles_data()
{
    QTest::addColumn<double>("timeout");
    QTest::addColumn<int>("cycles");
    QTest::newRow("500 ms: four time-outs") << 0.5 << 4;
    QTest::newRow("2.5 s: four") << 2.5 << 4;
    QTest::newRow("100 ms: a second") << 0.1 << 10;
    QTest::newRow("30 ms: a second") << 0.03 << 34;
    QTest::newRow("5 s: ten seconds") << 5.0 << 2;
    QTest::newRow("65.535 s: one cycle") << 65.535 << 1;
}

void TstModbusRtu::held_cycles()
{
    QFETCH(double, timeout);
    QTEST(ModbusReadMatch::held_cycles(timeout), "cycles");
}

void TstModbusRtu::late_replies_never_show_in_another_row_data()
{
    QTest::addColumn<double>("lateness");  // in time-outs
    for (int quarter = 0; quarter <= 18; ++quarter)
        QTest::newRow(qPrintable(QStringLiteral("%1 time-outs late").arg(quarter / 4.0))) << quarter / 4.0;
}

void TstModbusRtu::late_replies_never_show_in_another_row()
{
    QFETCH(double, lateness);
    const LateSweep run = sweep_against_late_sensor(lateness, 60.0);
    QVERIFY2(run.wrong.isEmpty(), qPrintable(run.wrong.join(QStringLiteral("; "))));
    QVERIFY(run.sent.size() >= 10);  // the sweep goes on
    if (lateness < 1.0) {
        // A prompt sensor: every register shows, and it is asked exactly as always, one
        // register per request in sweep order.
        QCOMPARE(run.rows_shown.size(), 3);
        const QList<QByteArray> sweep{modbus_send_cmd(1, kModbusRead, 0x0100), modbus_send_cmd(1, kModbusRead, 0x0101),
                                      modbus_send_cmd(1, kModbusRead, 0x0200)};
        for (int i = 0; i < run.sent.size(); ++i)
            QCOMPARE(run.sent[i], sweep[i % 3]);
    }
}

void TstModbusRtu::sweep_skips_unreadable_address()
{
    ModbusPolling p;
    p.set_polling_list({{0, "100", "RO"}, {1, "zz", "RO"}, {2, "200", "RO"}});
    QCOMPARE(sent(p.next_request(1, kTimeout)), hex("01 03 01 00 00 01 85 F6"));
    QVERIFY(p.modbus_analysis(hex("01 03 02 00 2A 39 9B"), 1));
    QCOMPARE(sent(p.next_request(1, kTimeout)), hex("01 03 02 00 00 01 85 B2"));
    // A reply now belongs to row 2, the register asked last.
    const auto r = p.modbus_analysis(hex("01 03 02 00 2A 39 9B"), 1);
    QVERIFY(r && r->cell);
    QCOMPARE(r->cell->row, 2);
    QCOMPARE(sent(p.next_request(1, kTimeout)), QByteArray("<nothing>"));
}

void TstModbusRtu::sweep_without_slave_address()
{
    ModbusPolling p;
    p.set_polling_list(three_registers());
    QCOMPARE(sent(p.next_request(std::nullopt, kTimeout)), QByteArray("<nothing>"));
    QCOMPARE(p.modbus_index, 0);  // the sweep waits for an address
    QCOMPARE(sent(p.next_request(5, kTimeout)), hex("05 03 01 00 00 01 84 72"));
    // Without an address only the broadcast address is answered.
    QVERIFY(!p.modbus_analysis(hex("05 03 02 00 2A C8 5B"), std::nullopt));
    QVERIFY(p.modbus_analysis(hex("FF 03 02 03 E8 91 2E"), std::nullopt));
}

void TstModbusRtu::empty_list_sends_nothing()
{
    ModbusPolling p;
    for (int i = 0; i < 3; ++i)
        QVERIFY(!p.next_request(1, kTimeout).bytes);
}

void TstModbusRtu::shorter_list_starts_new_sweep()
{
    ModbusPolling p;
    p.set_polling_list(three_registers());
    for (int i = 0; i < 3; ++i) {
        QVERIFY(p.next_request(1, kTimeout).bytes);
        QVERIFY(p.modbus_analysis(hex("01 03 02 03 E8 B8 FA"), 1));
    }
    p.set_polling_list({{0, "300", "RO"}});
    QVERIFY(!p.next_request(1, kTimeout).bytes);
    QCOMPARE(sent(p.next_request(1, kTimeout)), modbus_send_cmd(1, kModbusRead, 0x0300));
}

void TstModbusRtu::reply_rows_data()
{
    QTest::addColumn<int>("requests");  // read requests sent before the reply
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("row");  // -1: dropped
    QTest::addColumn<QString>("text");
    QTest::newRow("first register 1000") << 1 << hex("01 03 02 03 E8 B8 FA") << 0 << "1000";
    // Read replies carry no register: one after its time-out, while the next register's
    // read (widened to two registers) waits, is dropped rather than shown in the next row.
    QTest::newRow("late reply after a miss") << 2 << hex("01 03 02 03 E8 B8 FA") << -1 << "";
    QTest::newRow("late reply while 0x200 waits") << 3 << hex("01 03 02 03 E8 B8 FA") << -1 << "";
    // The reply to the widened read of 0x100 and 0x101: the row of 0x101 shows its own.
    QTest::newRow("the widened read's reply") << 2 << with_crc("01 03 04 00 05 00 07") << 1 << "7";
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
        p.next_request(1, kTimeout);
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
    QVERIFY(p.next_request(1, kTimeout).bytes);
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
        QVERIFY(!p.next_request(1, kTimeout).bytes);  // reading holds while the dialog waits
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
        const ModbusCycle c = p.next_request(1, kTimeout);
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
    QCOMPARE(sent(p.next_request(1, kTimeout)), hex("01 03 02 00 00 01 85 B2"));
}

void TstModbusRtu::write_without_number()
{
    ModbusPolling p;
    p.set_polling_list(three_registers());
    QVERIFY(p.modbus_dialog_show(2, 2));
    p.modbus_06_code("abc");
    const ModbusCycle c = p.next_request(1, kTimeout);
    QVERIFY(!c.bytes);
    QVERIFY(!c.post_sending);
    QCOMPARE(p.modbus_funtion_code, 6);
}

void TstModbusRtu::close_without_sending()
{
    ModbusPolling p;
    p.set_polling_list({{0, "100", "RO"}, {1, "101", "RW"}, {2, "200", "RW"}});
    p.next_request(1, kTimeout);
    QVERIFY(p.modbus_dialog_show(1, 2));
    // The reply to the read on the line comes while the dialog is open: it is dropped.
    QVERIFY(!p.modbus_analysis(hex("01 03 02 03 E8 B8 FA"), 1));
    QCOMPARE(p.dropped_replies(), 1);
    p.close_dialog();
    QCOMPARE(sent(p.next_request(1, kTimeout)), hex("01 03 01 01 00 01 D4 36"));
}

QTEST_APPLESS_MAIN(TstModbusRtu)
#include "tst_modbus_rtu.moc"
