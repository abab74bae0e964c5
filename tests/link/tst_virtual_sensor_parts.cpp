// Pieces of the virtual sensor that need no pseudo-terminal: how it cuts received
// bytes into requests (time passed in), its command line and its scripts.
#include "sim/chunk_script.h"
#include "sim/request_decoder.h"
#include "sim/sim_cli.h"
#include "test_support.h"

#include <QtTest>

using sim::RequestDecoder;
using sim::RequestKind;
using testsupport::hex;

namespace {

using Clock = RequestDecoder::Clock;
using std::chrono::milliseconds;

QString kinds_text(const std::vector<sim::DecodedRequest> &requests)
{
    QStringList names;
    for (const auto &request : requests)
        names << QLatin1String(sim::request_kind_name(request.kind));
    return names.join(QLatin1Char(','));
}

}  // namespace

class TestVirtualSensorParts : public QObject {
    Q_OBJECT

private slots:
    void decoder_cuts_requests_data();
    void decoder_cuts_requests();
    void lone_ff_waits_briefly_for_a_modbus_request();
    void unfinished_request_is_given_up_after_the_hold();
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
    QTest::newRow("modbus read to FF is no trigger") << hex("FF 03 01 00 00 01 90 28") << "modbus-read";
    QTest::newRow("modbus write") << hex("01 06 02 00 00 02 09 B3") << "modbus-write";
    QTest::newRow("orvek then threshold") << hex("55 AA 01 01 01 FB 05 03 E8 EB") << "orvek,switch-threshold";
    QTest::newRow("polarity") << hex("FB 06 00 00 01") << "switch-polarity";
    QTest::newRow("frequency packet") << hex("AD DA 00 0B FF 01 32 02 00 93 78") << "packet";
    // A broken packet is skipped byte by byte, so the FF inside it reads as a trigger.
    QTest::newRow("packet with its CRC swapped")
        << hex("AD DA 00 0B FF 01 32 02 00 78 93") << "unrecognised,trigger,unrecognised";
    QTest::newRow("modbus with a bad CRC") << hex("01 03 01 00 00 01 85 F7") << "unrecognised";
    QTest::newRow("noise, then trigger") << hex("12 34 FF") << "unrecognised,trigger";
    QTest::newRow("orvek with a bad sum, then trigger") << hex("55 AA 01 01 02 FF") << "unrecognised,trigger";
    QTest::newRow("declared packet too long") << hex("AD DA 40 00 01") << "unrecognised";
}

void TestVirtualSensorParts::decoder_cuts_requests()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, kinds);
    RequestDecoder decoder;
    const Clock::time_point t0{};
    decoder.feed(input, t0);
    auto requests = decoder.take(t0);
    // Whatever was held is decided once every hold has run out.
    const auto later = decoder.take(t0 + milliseconds(1000));
    requests.insert(requests.end(), later.begin(), later.end());
    QCOMPARE(kinds_text(requests), kinds);
    QByteArray joined;
    for (const auto &request : requests)
        joined += request.bytes;
    QCOMPARE(joined, input);  // every byte accounted for, in order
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
    QCOMPARE(kinds_text(decoder.take(t0 + milliseconds(1))), QStringLiteral("modbus-read"));

    // Nothing more within the hold: a trigger.
    decoder.feed(hex("FF"), t0 + milliseconds(10));
    QVERIFY(decoder.take(t0 + milliseconds(11)).empty());
    QCOMPARE(kinds_text(decoder.take(*decoder.deadline())), QStringLiteral("trigger"));
}

void TestVirtualSensorParts::unfinished_request_is_given_up_after_the_hold()
{
    RequestDecoder decoder;
    decoder.set_incomplete_hold(milliseconds(50));
    const Clock::time_point t0{};
    decoder.feed(hex("55 AA 01"), t0);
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

void TestVirtualSensorParts::command_line_fills_options()
{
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
                              "250"};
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

    // --reg replaces a default register and adds a new one.
    QCOMPARE(int(o.registers.size()), 4);
    bool saw_0100 = false, saw_0300 = false;
    for (const auto &reg : o.registers) {
        if (reg.address == 0x0100) {
            saw_0100 = true;
            QCOMPARE(reg.value, uint16_t(5));
            QVERIFY(!reg.writable && !reg.follows_distance);
        }
        if (reg.address == 0x0300) {
            saw_0300 = true;
            QCOMPARE(reg.value, uint16_t(7));
            QVERIFY(reg.writable);
        }
    }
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
    QTest::newRow("bad script") << QStringList{"--script", "5:F"};
    QTest::newRow("bare word") << QStringList{"distance"};
}

void TestVirtualSensorParts::command_line_errors()
{
    QFETCH(QStringList, args);
    QVERIFY(!sim::parse_command_line(args).error.isEmpty());
}

void TestVirtualSensorParts::script_parsing()
{
    const auto script = sim::parse_script(QStringLiteral("30:FF03E8EA; 0:FF 03;5:e8ea"));
    QVERIFY(script);
    QCOMPARE(int(script->size()), 3);
    QCOMPARE((*script)[0].at_ms, 0);
    QCOMPARE((*script)[0].bytes, hex("FF 03"));
    QCOMPARE((*script)[1].bytes, hex("E8 EA"));
    QCOMPARE((*script)[2].at_ms, 30);

    QString error;
    QVERIFY(!sim::parse_script(QStringLiteral("-1:FF"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!sim::parse_script(QStringLiteral("0:"), &error));
    QVERIFY(!sim::parse_script(QStringLiteral("FF"), &error));
}

QTEST_GUILESS_MAIN(TestVirtualSensorParts)
#include "tst_virtual_sensor_parts.moc"
