// Pieces of the virtual sensor that need no pseudo-terminal: how it cuts received
// bytes into requests (time passed in), how its USB adapter batches what it writes, how
// late its Modbus slave answers, its command line and its scripts.
#include "sim/chunk_script.h"
#include "sim/modbus_slave.h"
#include "sim/request_decoder.h"
#include "sim/sim_cli.h"
#include "sim/usb_adapter.h"
#include "test_support.h"

#include <QtTest>

using sim::RequestDecoder;
using sim::RequestKind;
using testsupport::hex;

// One write: `size` bytes go onto the line `at_ms` after the adapter's start.
struct LineWrite {
    int at_ms;
    int size;
};
// A batch handed over: (ms after the start, bytes).
using Batches = QVector<QPair<int, int>>;
// The data columns of the USB adapter test hold these types, and QTest::addColumn and QFETCH work
// through Qt's meta-type system. Declaring the element type LineWrite is enough for
// QVector<LineWrite>, which Qt then handles itself.
Q_DECLARE_METATYPE(LineWrite)
Q_DECLARE_METATYPE(Batches)

namespace {

using Clock = RequestDecoder::Clock;
using std::chrono::milliseconds;

// Joins the kind names with a bare comma, so expected texts must have no space after it. No
// requests give an empty string.
QString kinds_text(const std::vector<sim::DecodedRequest> &requests)
{
    QStringList names;
    for (const auto &request : requests)
        names << QLatin1String(sim::request_kind_name(request.kind));
    return names.join(QLatin1Char(','));
}

}  // namespace

// QtTest runs the private slots as tests. A slot ending in _data only fills the table for the slot
// of the same name, which then runs once per row and builds its objects anew, so rows share no
// state.
class TestVirtualSensorParts : public QObject {
    Q_OBJECT

private slots:
    void decoder_cuts_requests_data();
    void decoder_cuts_requests();
    void lone_ff_waits_briefly_for_a_modbus_request();
    void unfinished_request_is_given_up_after_the_hold();
    void usb_adapter_batches_data();
    void usb_adapter_batches();
    void modbus_reply_lateness_data();
    void modbus_reply_lateness();
    void command_line_fills_options();
    void command_line_errors_data();
    void command_line_errors();
    void script_parsing();
};

void TestVirtualSensorParts::decoder_cuts_requests_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("kinds");

    QTest::newRow("trigger") << hex("FF") << "trigger";
    QTest::newRow("two triggers") << hex("FF FF") << "trigger,trigger";
    // FF is both the one-byte trigger and a possible Modbus address. With the whole eight-byte
    // request present and its CRC right, the Modbus reading wins.
    QTest::newRow("modbus read to FF is no trigger") << hex("FF 03 01 00 00 01 90 28") << "modbus-read";
    QTest::newRow("modbus write") << hex("01 06 02 00 00 02 09 B3") << "modbus-write";
    // The last byte of both requests is the low byte of the sum of the bytes before it:
    // 55+AA+01+01 = 101 gives 01, and FB+05+03+E8 = 1EB gives EB. The two arrive in one feed and
    // must still come out apart.
    QTest::newRow("orvek then threshold") << hex("55 AA 01 01 01 FB 05 03 E8 EB") << "orvek,switch-threshold";
    QTest::newRow("polarity") << hex("FB 06 00 00 01") << "switch-polarity";
    // The two bytes after AD DA give the length of the whole packet, header and CRC included: 000B
    // is 11, the number of bytes here.
    QTest::newRow("frequency packet") << hex("AD DA 00 0B FF 01 32 02 00 93 78") << "packet";
    // A broken packet is skipped byte by byte, so the FF inside it reads as a trigger.
    QTest::newRow("packet with its CRC swapped")
        << hex("AD DA 00 0B FF 01 32 02 00 78 93") << "unrecognised,trigger,unrecognised";
    // Eight bytes are skipped but one entry comes out: neighbouring unrecognised bytes are
    // reported together. None of them is FF, so no trigger splits the run.
    QTest::newRow("modbus with a bad CRC") << hex("01 03 01 00 00 01 85 F7") << "unrecognised";
    QTest::newRow("noise, then trigger") << hex("12 34 FF") << "unrecognised,trigger";
    // The sum byte would have to be 01, so 02 spoils the request. Its five bytes form one
    // unrecognised entry, which ends where the FF reads as a trigger.
    QTest::newRow("orvek with a bad sum, then trigger") << hex("55 AA 01 01 02 FF") << "unrecognised,trigger";
    // The length field says 0x4000, that is 16384 bytes, while five are here and no more follow.
    QTest::newRow("declared packet too long") << hex("AD DA 40 00 01") << "unrecognised";
}

void TestVirtualSensorParts::decoder_cuts_requests()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, kinds);
    RequestDecoder decoder;
    // Time is only a value handed to the decoder, so the holds run out without any real waiting.
    const Clock::time_point t0{};
    decoder.feed(input, t0);
    // Gives what can be decided from the bytes alone. A lone FF, for one, stays held here and
    // comes with the second take.
    auto requests = decoder.take(t0);
    // Whatever was held is decided once every hold has run out.
    const auto later = decoder.take(t0 + milliseconds(1000));
    // The late requests go behind the early ones, because the byte comparison below depends on the
    // order of arrival.
    requests.insert(requests.end(), later.begin(), later.end());
    QCOMPARE(kinds_text(requests), kinds);
    QByteArray joined;
    for (const auto &request : requests)
        joined += request.bytes;
    QCOMPARE(joined, input);  // every byte accounted for, in order
    // With nothing held there must be no deadline left, or a caller that sleeps until it would
    // wake for nothing.
    QVERIFY(!decoder.deadline());
}

void TestVirtualSensorParts::lone_ff_waits_briefly_for_a_modbus_request()
{
    RequestDecoder decoder;
    const Clock::time_point t0{};
    decoder.feed(hex("FF"), t0);
    QVERIFY(decoder.take(t0).empty());
    QCOMPARE(decoder.deadline(), std::optional<Clock::time_point>(t0 + RequestDecoder::kAmbiguityHold));

    // The rest of a Modbus request within the hold makes it one request.
    decoder.feed(hex("03 01 00 00 01 90 28"), t0 + milliseconds(1));
    // One millisecond after the FF its hold is still running, so the seven new bytes join it to
    // make the eight-byte request.
    QCOMPARE(kinds_text(decoder.take(t0 + milliseconds(1))), QStringLiteral("modbus-read"));

    // Nothing more within the hold: a trigger.
    decoder.feed(hex("FF"), t0 + milliseconds(10));
    QVERIFY(decoder.take(t0 + milliseconds(11)).empty());
    // Taking at exactly the deadline already decides, so a caller may wake at that time and needs
    // no margin. The deadline can be read here because the FF is still held.
    QCOMPARE(kinds_text(decoder.take(*decoder.deadline())), QStringLiteral("trigger"));
}

void TestVirtualSensorParts::unfinished_request_is_given_up_after_the_hold()
{
    RequestDecoder decoder;
    decoder.set_incomplete_hold(milliseconds(50));
    const Clock::time_point t0{};
    decoder.feed(hex("55 AA 01"), t0);
    // The hold includes its last millisecond but not its end: with 50 ms the three bytes are kept
    // at 49 and given up at 50.
    QVERIFY(decoder.take(t0 + milliseconds(49)).empty());
    const auto given_up = decoder.take(t0 + milliseconds(50));
    QCOMPARE(kinds_text(given_up), QStringLiteral("unrecognised"));
    QCOMPARE(given_up[0].bytes, hex("55 AA 01"));

    // After reset nothing old is left to join new bytes.
    decoder.feed(hex("01 03"), t0);
    decoder.reset();
    decoder.feed(hex("FB 05 03 E8 EB"), t0);
    QCOMPARE(kinds_text(decoder.take(t0)), QStringLiteral("switch-threshold"));
}

void TestVirtualSensorParts::usb_adapter_batches_data()
{
    QTest::addColumn<int>("period_ms");
    QTest::addColumn<int>("packet_bytes");
    QTest::addColumn<int>("char_ms");  // line time of one byte
    QTest::addColumn<QVector<LineWrite>>("writes");
    QTest::addColumn<Batches>("batches");
    using B = Batches;
    // Byte n of the write is in at 10 + n ms. Six bytes (11 to 16 ms) make the tick at 16, the one
    // landing on the tick included, and the other four (17 to 20 ms) wait for 32. A packet size of
    // 0 means that no count of bytes causes an early release.
    QTest::newRow("a reply across a tick") << 16 << 0 << 1 << QVector<LineWrite>{{10, 10}} << B{{16, 6}, {32, 4}};
    QTest::newRow("a long reply, tick by tick")
        << 16 << 0 << 1 << QVector<LineWrite>{{0, 40}} << B{{16, 16}, {32, 16}, {48, 8}};
    // Four bytes are in at 4 ms and four more at 8 ms, and both groups leave without waiting for a
    // tick. The last two are in at 10 ms but do not fill a packet, so they stay until 16.
    QTest::newRow("a full packet leaves at once")
        << 16 << 4 << 1 << QVector<LineWrite>{{0, 10}} << B{{4, 4}, {8, 4}, {16, 2}};
    // The second write starts once the first is off the line, so its last byte is in at 6 x 2 = 12
    // ms, before the first tick.
    QTest::newRow("writes queue on the line") << 16 << 0 << 2 << QVector<LineWrite>{{0, 3}, {0, 3}} << B{{16, 6}};
    // Nothing is pending at 16 ms, so that tick must give no batch. The bytes come in at 21 and 22
    // ms and leave at 32.
    QTest::newRow("a write after a quiet tick") << 16 << 0 << 1 << QVector<LineWrite>{{20, 2}} << B{{32, 2}};
    QTest::newRow("no line time") << 16 << 0 << 0 << QVector<LineWrite>{{3, 5}, {17, 1}} << B{{16, 5}, {32, 1}};
}

// Driven by its own deadlines, the adapter hands over what is in at each tick, and a
// packet's worth as soon as it is in.
void TestVirtualSensorParts::usb_adapter_batches()
{
    QFETCH(int, period_ms);
    QFETCH(int, packet_bytes);
    QFETCH(int, char_ms);
    QFETCH(QVector<LineWrite>, writes);
    QFETCH(Batches, batches);
    // Ticks are counted from this start and not from a write, which is why the tables expect
    // multiples of 16 ms.
    const Clock::time_point origin{};
    sim::UsbAdapter adapter;
    adapter.configure(milliseconds(period_ms), packet_bytes, origin);
    QByteArray all;
    for (const LineWrite &w : writes) {
        // The fill letter depends on the bytes sent so far, so writes in the wrong order show up
        // in the final comparison: writes of 5 and 1 bytes give "aaaaa" and "f".
        const QByteArray bytes(w.size, char('a' + all.size() % 26));
        all += bytes;
        adapter.accept({origin + milliseconds(w.at_ms), sim::OutputKind::Reply, bytes, 0},
                       origin + milliseconds(w.at_ms), milliseconds(char_ms));
    }
    Batches got;
    QByteArray handed;
    // The writes are already queued, so the loop jumps from one deadline to the next until the
    // adapter names none.
    while (const auto next = adapter.next_release()) {
        int bytes = 0;
        for (const auto &item : adapter.release(*next)) {
            bytes += item.bytes.size();
            handed += item.bytes;
        }
        const int ms = int(std::chrono::duration_cast<milliseconds>(*next - origin).count());
        QVERIFY2(bytes > 0, qPrintable(QStringLiteral("nothing at %1 ms").arg(ms)));
        got << qMakePair(ms, bytes);
        // Ends the test if releasing never empties the adapter. The longest row expects three
        // batches.
        QVERIFY(got.size() < 100);
    }
    QCOMPARE(got, batches);
    QCOMPARE(handed, all);  // in order, nothing lost
    QVERIFY(adapter.empty());
}

void TestVirtualSensorParts::modbus_reply_lateness_data()
{
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::newRow("at once") << 0 << 0;
    QTest::newRow("always 300 ms") << 300 << 300;
    QTest::newRow("300 to 380 ms") << 300 << 380;
    // The lateness must then be exactly 50, as the upper bound checked is max(50, 10). The command
    // line refuses such a pair, but options filled in directly can hold it.
    QTest::newRow("a top below the bottom: the bottom") << 50 << 10;
}

// Each reply's lateness lies in the range, and a range gives replies of many latenesses.
void TestVirtualSensorParts::modbus_reply_lateness()
{
    QFETCH(int, low);
    QFETCH(int, high);
    sim::Options options;
    options.modbus_reply_delay_ms = low;
    options.modbus_reply_delay_max_ms = high;
    sim::ModbusSlave slave;
    QSet<int> seen;
    for (int i = 0; i < 100; ++i) {
        const int delay = slave.next_reply_delay_ms(options);
        QVERIFY2(delay >= low && delay <= std::max(low, high), qPrintable(QString::number(delay)));
        seen << delay;
    }
    // Compares two yes/no answers. The range 300 to 380 has 81 values, and 100 replies must show
    // more than 20 of them; a fixed lateness shows a single one, so both sides are false.
    QCOMPARE(seen.size() > 20, high > low);
}

void TestVirtualSensorParts::command_line_fills_options()
{
    // The list starts with the first option, without a program name. It mixes values given as the
    // next argument with one joined by "=", and decimal numbers with 0x ones.
    const QStringList args = {"--link",
                              "sensor-link",
                              "--stream-ms",
                              "20",
                              "--four",
                              "--distances",
                              "1,2,3,0x10",
                              "--echo",
                              "--echo-split",
                              "2",
                              "--echo-corrupt",
                              "--address",
                              "5",
                              "--reply-address=0x10",
                              "--reg",
                              "0300=7,rw",
                              "--reg",
                              "0100=5",
                              "--mb-two-regs",
                              "--silent",
                              "--crc-high-first",
                              "--reply-prefix",
                              "AA 55",
                              "--script",
                              "0:FF03;5:E8EA",
                              "--fre-auto",
                              "250",
                              "--usb-batch",
                              "16:62",
                              "--modbus-reply-delay-ms",
                              "300:380"};
    const sim::CliResult result = sim::parse_command_line(args);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QVERIFY(!result.help);
    const sim::Options &o = result.options;
    QCOMPARE(o.link_path, QStringLiteral("sensor-link"));
    QCOMPARE(o.stream_period_ms, 20);
    QVERIFY(o.four_channel);
    QCOMPARE(o.four_distances[3], uint16_t(16));
    QVERIFY(o.echo.enabled);
    QCOMPARE(o.echo.split_first, 2);
    QVERIFY(o.echo.corrupt_first);
    QCOMPARE(int(o.address), 5);
    QCOMPARE(o.reply_address, 16);
    QVERIFY(o.modbus_two_registers && o.silent && o.crc_high_first);
    QCOMPARE(o.reply_prefix, hex("AA 55"));
    QCOMPARE(o.auto_frequency, uint16_t(250));
    QCOMPARE(int(o.script.size()), 2);
    QCOMPARE(o.script[1].at_ms, 5);
    QCOMPARE(o.usb_batch.period_ms, 16);
    QCOMPARE(o.usb_batch.packet_bytes, 62);
    // Without the second field the packet size is 0, which leaves batching to the ticks alone.
    QCOMPARE(sim::parse_command_line({"--usb-batch", "16"}).options.usb_batch.packet_bytes, 0);
    QCOMPARE(o.modbus_reply_delay_ms, 300);
    QCOMPARE(o.modbus_reply_delay_max_ms, 380);
    // A single number sets both ends of the range, so the lateness is fixed.
    const sim::Options fixed = sim::parse_command_line({"--modbus-reply-delay-ms", "250"}).options;
    QCOMPARE(fixed.modbus_reply_delay_ms, 250);
    QCOMPARE(fixed.modbus_reply_delay_max_ms, 250);

    // --reg replaces a default register and adds a new one.
    QCOMPARE(int(o.registers.size()), 4);
    bool saw_0100 = false, saw_0300 = false;
    for (const auto &reg : o.registers) {
        if (reg.address == 0x0100) {
            saw_0100 = true;
            QCOMPARE(reg.value, uint16_t(5));
            // Without ",rw" the register is read-only, and a value given by hand no longer follows
            // the distance.
            QVERIFY(!reg.writable && !reg.follows_distance);
        }
        if (reg.address == 0x0300) {
            saw_0300 = true;
            QCOMPARE(reg.value, uint16_t(7));
            QVERIFY(reg.writable);
        }
    }
    // The checks in the loop run only for registers that are found, so a missing one is noticed
    // only here.
    QVERIFY(saw_0100 && saw_0300);

    QVERIFY(sim::parse_command_line({"--help"}).help);
    QVERIFY(sim::command_line_help().contains(QStringLiteral("--stream-ms")));
}

void TestVirtualSensorParts::command_line_errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown option") << QStringList{"--nonsense"};
    QTest::newRow("missing value") << QStringList{"--distance"};
    QTest::newRow("out of range") << QStringList{"--distance", "70000"};
    QTest::newRow("not a number") << QStringList{"--stream-ms", "fast"};
    QTest::newRow("value on a switch") << QStringList{"--four=1"};
    QTest::newRow("bad register") << QStringList{"--reg", "zz=1"};
    // A single hex digit is half a byte.
    QTest::newRow("bad script") << QStringList{"--script", "5:F"};
    QTest::newRow("bare word") << QStringList{"distance"};
    QTest::newRow("usb batch of 0 ms") << QStringList{"--usb-batch", "0"};
    QTest::newRow("usb batch bytes not a number") << QStringList{"--usb-batch", "16:many"};
    QTest::newRow("usb batch, three fields") << QStringList{"--usb-batch", "16:64:1"};
    QTest::newRow("modbus lateness, top below the bottom") << QStringList{"--modbus-reply-delay-ms", "380:300"};
    QTest::newRow("modbus lateness, negative") << QStringList{"--modbus-reply-delay-ms", "-5"};
}

void TestVirtualSensorParts::command_line_errors()
{
    QFETCH(QStringList, args);
    // Only the presence of an error text is checked, so the wording may change freely.
    QVERIFY(!sim::parse_command_line(args).error.isEmpty());
}

void TestVirtualSensorParts::script_parsing()
{
    // The entries are out of order on purpose: parsing sorts them by time, so the one at 30 ms
    // comes last. Spaces and lower-case hex digits are accepted.
    const auto script = sim::parse_script(QStringLiteral("30:FF03E8EA; 0:FF 03;5:e8ea"));
    QVERIFY(script);
    QCOMPARE(int(script->size()), 3);
    QCOMPARE((*script)[0].at_ms, 0);
    QCOMPARE((*script)[0].bytes, hex("FF 03"));
    QCOMPARE((*script)[1].bytes, hex("E8 EA"));
    QCOMPARE((*script)[2].at_ms, 30);

    QString error;
    // The cases that must fail are a negative time, a time without bytes, and bytes without a
    // time. The error argument is optional, as the call above leaves it out.
    QVERIFY(!sim::parse_script(QStringLiteral("-1:FF"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!sim::parse_script(QStringLiteral("0:"), &error));
    QVERIFY(!sim::parse_script(QStringLiteral("FF"), &error));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestVirtualSensorParts)
#include "tst_virtual_sensor_parts.moc"
