// The virtual sensor's bootloader end to end over its pseudo-terminal: requests are
// built here from the byte layouts, replies are read back by their offsets.
#include "sim/sim_cli.h"
#include "sim/virtual_sensor.h"
#include "sim_port.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using sim::RequestKind;
using sim::VirtualSensor;

namespace {

// Tests start a VirtualSensor with chosen options, open its device through a SimPort and talk to
// it in hand-built packets. A download is a handshake that opens a session, then data packets
// numbered from 1, which send_accepted sends and checks one by one. Besides the replies, the tests
// read the sensor's own state: image, next packet, request counts, rates and misheard bytes.
// Options go in at start(), so they are set before it. Where silence is expected, a test first
// waits until the sensor has registered the bytes, so that a late arrival is not taken for a
// refusal to answer.
constexpr int kWaitMs = SimPort::kWaitMs;
// A passing check for silence lasts this long, so raising it slows the tests, while a reply that
// comes later than this goes unnoticed.
constexpr int kQuietMs = 300;  // how long a test listens for a reply that must not come

// The name carries neither a length nor a terminator, so where it ends follows from the packet's
// size and the five bytes after it. For "t.bin" the payload is 2 + 5 + 2 + 2 + 1 = 12 bytes and
// the packet 21, as build_packet adds 9.
QByteArray handshake(const QByteArray &name, int packet_length, int count, bool carry_on, uint8_t address = 1)
{
    QByteArray payload;
    append_be16(payload, 1);
    payload += name;
    append_be16(payload, uint16_t(packet_length));
    append_be16(payload, uint16_t(count));
    payload.append(char(carry_on ? 1 : 0));
    return build_packet(address, 0x01, payload);
}

// Numbers count from 1. The image bytes come last and are not padded, so the final packet of an
// image may be shorter than the agreed length.
QByteArray data_packet(int number, int count, const QByteArray &bytes)
{
    QByteArray payload;
    append_be16(payload, 1);
    append_be16(payload, uint16_t(number));
    append_be16(payload, uint16_t(count));
    payload += bytes;
    return build_packet(1, 0x02, payload);
}

// Without a payload the packet is 9 bytes long; the speed test counts on that number.
QByteArray version_query() { return build_packet(1, 0x04); }

// Gives neighbouring packets different content, so swapped or repeated ones show up in a
// comparison. The i / 256 term keeps the pattern from repeating every 256 bytes: byte 0 is 3 and
// byte 256 is 4.
QByteArray image_of(int size)
{
    QByteArray image;
    for (int i = 0; i < size; ++i)
        image.append(char((i * 7 + i / 256 + 3) & 0xFF));
    return image;
}

// Rounds up: 1000 bytes in packets of 256 give 1255 / 256 = 4.
int packets_of(int size, int packet_length) { return (size + packet_length - 1) / packet_length; }

// mid() stops at the end of the image, so packet 4 of 1000 bytes in packets of 256 starts at 768
// and holds the remaining 232.
QByteArray payload_of(const QByteArray &image, int number, int packet_length)
{
    return image.mid((number - 1) * packet_length, packet_length);
}

// The size is compared first, so an empty or short packet fails before any offset in it is read.
// Callers may then read fields below length without a check of their own.
bool is_reply(const QByteArray &packet, uint8_t code, int length)
{
    return packet.size() == length && be16_at(packet, 2) == length && byte_at(packet, 6) == code
        && crc16_trailer_ok(packet);
}

// Sends packets first..last of an image; every reply must be "accepted" naming its packet.
bool send_accepted(SimPort &port, const QByteArray &image, int packet_length, int first, int last)
{
    // The count is that of the whole image even when just a part is sent, because each data packet
    // states the total.
    const int count = packets_of(image.size(), packet_length);
    for (int k = first; k <= last; ++k) {
        // One packet is in flight at a time: the next goes out after the reply to this one has
        // been checked. The loop stops at the first bad reply, so the log names the packet that
        // failed.
        const QByteArray reply = port.exchange(data_packet(k, count, payload_of(image, k, packet_length)));
        if (!is_reply(reply, 0x82, 16) || be16_at(reply, 9) != k || byte_at(reply, 13) != 0) {
            qWarning("packet %d: reply %s", k, reply.toHex(' ').constData());
            return false;
        }
    }
    return true;
}

// A file that cannot be opened yields a marker text rather than an empty array, so it cannot pass
// for an empty image.
QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

// Each test, and each data row, builds its own sensor, so no session or counter carries over
// between them. State that must survive a restart goes through the image path.
class TestSimBootloader : public QObject {
    Q_OBJECT

private slots:
    void handshake_status_data();
    void handshake_status();
    void image_arrives_byte_for_byte_data();
    void image_arrives_byte_for_byte();
    void continue_across_two_runs();
    void continue_of_another_image_starts_afresh();
    void data_before_handshake_is_refused();
    void version_text();
    void speed_change_data();
    void speed_change();
    void speed_outside_the_table_is_not_answered();
    void follows_the_program_rate_data();
    void follows_the_program_rate();
    void fixed_rate_ignores_other_rates();
    void fixed_rate_garbles_what_it_sends();
    void faults_data();
    void faults();
    void line_time_delays_replies();
    void slow_bootloader_answers_in_turn();
    void slow_bootloader_option_data();
    void slow_bootloader_option();
    void packet_sent_again_data();
    void packet_sent_again();
};

void TestSimBootloader::handshake_status_data()
{
    // The status the sensor is told to answer with; 0 leaves the decision to its own checks of the
    // request.
    QTest::addColumn<int>("option_status");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("packet_length");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("status");
    QTest::newRow("accepted") << 0 << QByteArray("fw.bin") << 1024 << 3 << 0;
    QTest::newRow("refused by option 17") << 17 << QByteArray("fw.bin") << 1024 << 3 << 17;
    QTest::newRow("refused by option 255") << 255 << QByteArray("fw.bin") << 128 << 1 << 255;
    // With the option at 0 the refusals in this row and the next two come from the sensor's own
    // checks: 18 for the length, 17 for a count of zero, 31 for the empty name.
    QTest::newRow("packet length not offered") << 0 << QByteArray("fw.bin") << 100 << 3 << 18;
    QTest::newRow("no packets") << 0 << QByteArray("fw.bin") << 256 << 0 << 17;
    QTest::newRow("no name") << 0 << QByteArray() << 256 << 3 << 31;
}

void TestSimBootloader::handshake_status()
{
    QFETCH(int, option_status);
    QFETCH(QByteArray, name);
    QFETCH(int, packet_length);
    QFETCH(int, count);
    QFETCH(int, status);
    sim::Options options;
    // The status is a single byte on the wire, so 255 is the largest a row can ask for.
    options.boot.handshake_status = uint8_t(option_status);
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path());
    QVERIFY2(port.is_open(), qPrintable(port.error()));

    const QByteArray reply = port.exchange(handshake(name, packet_length, count, false));
    QVERIFY2(is_reply(reply, 0x81, 16), reply.toHex(' ').constData());
    QCOMPARE(int(byte_at(reply, 4)), 1);  // the sensor's own address
    QCOMPARE(int(byte_at(reply, 11)), status);
    // Only an accepted handshake opens a session: its first data packet is taken.
    const QByteArray data = port.exchange(data_packet(1, count, QByteArray(packet_length, 'x')));
    QVERIFY(is_reply(data, 0x82, 16));
    // A refused handshake leaves no session, so the data packet gets status 1, the same answer as
    // with no handshake at all.
    QCOMPARE(int(byte_at(data, 13)), status == 0 ? 0 : 1);
}

void TestSimBootloader::image_arrives_byte_for_byte_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("packet_length");
    // The sizes cover the edges of the split: a single byte, 512 / 128 = 4 full packets, 1000
    // bytes ending in a packet of 232, and 5000 bytes in five packets, the last with 904.
    QTest::newRow("one byte") << 1 << 128;
    QTest::newRow("exact multiple") << 512 << 128;
    QTest::newRow("short last packet") << 1000 << 256;
    QTest::newRow("1024-byte packets") << 5000 << 1024;
}

void TestSimBootloader::image_arrives_byte_for_byte()
{
    QFETCH(int, size);
    QFETCH(int, packet_length);
    QTemporaryDir dir;
    sim::Options options;
    options.boot.image_path = dir.filePath(QStringLiteral("received.bin"));
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path());

    const QByteArray image = image_of(size);
    const int count = packets_of(size, packet_length);
    const QByteArray reply = port.exchange(handshake("app.bin", packet_length, count, false));
    QCOMPARE(int(byte_at(reply, 11)), 0);
    QVERIFY(send_accepted(port, image, packet_length, 1, count));

    // The image is checked both in the sensor's memory and in the file it wrote, since either
    // could be wrong alone.
    QCOMPARE(sensor.bootloader_image(), image);
    QCOMPARE(file_bytes(options.boot.image_path), image);
    // A finished image leaves nothing to continue.
    QVERIFY(!QFile::exists(options.boot.image_path + QStringLiteral(".resume")));
    // One handshake plus the data packets: a higher count would mean that something was sent
    // twice.
    QCOMPARE(sensor.request_count(RequestKind::Packet), count + 1);
}

void TestSimBootloader::continue_across_two_runs()
{
    QTemporaryDir dir;
    sim::Options options;
    options.boot.image_path = dir.filePath(QStringLiteral("received.bin"));
    // 763 bytes: five full packets and a last one of 123, so the continued part also ends in a
    // short packet.
    const QByteArray image = image_of(6 * 128 - 5);
    {
        // The inner block ends the first run. The port is declared after the sensor and so is
        // closed before it, and both are gone when the second sensor starts on the same image
        // path.
        VirtualSensor first;
        QVERIFY(first.start(options));
        SimPort port(first.device_path());
        QCOMPARE(int(byte_at(port.exchange(handshake("app.bin", 128, 6, false)), 11)), 0);
        QVERIFY(send_accepted(port, image, 128, 1, 3));
        QCOMPARE(first.bootloader_next_packet(), 4);
    }  // the sensor is switched off with three packets held

    VirtualSensor second;
    QVERIFY(second.start(options));
    // Checked before any request is sent, so the 4 can come only from what the first run left on
    // disk.
    QCOMPARE(second.bootloader_next_packet(), 4);
    SimPort port(second.device_path());
    // The flag is set, and name, packet length and count repeat those of the first run; the next
    // test shows that another packet length makes the sensor start over.
    const QByteArray accepted = port.exchange(handshake("app.bin", 128, 6, true));
    QCOMPARE(int(byte_at(accepted, 11)), 0);
    QCOMPARE(int(be16_at(accepted, 12)), 4);  // the handshake reply names the next packet too

    // The first packet is answered with status 5 naming the packet the sensor wants.
    const QByteArray resume = port.exchange(data_packet(1, 6, payload_of(image, 1, 128)));
    QVERIFY(is_reply(resume, 0x82, 16));
    QCOMPARE(int(byte_at(resume, 13)), 5);
    QCOMPARE(int(be16_at(resume, 9)), 4);

    // Sending goes on from the packet the sensor named. The file compared below must also hold
    // packets 1 to 3, which this run never stored itself.
    QVERIFY(send_accepted(port, image, 128, 4, 6));
    QCOMPARE(file_bytes(options.boot.image_path), image);
    QCOMPARE(second.bootloader_image(), image);
}

void TestSimBootloader::continue_of_another_image_starts_afresh()
{
    QTemporaryDir dir;
    sim::Options options;
    options.boot.image_path = dir.filePath(QStringLiteral("received.bin"));
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path());
    // 1024 bytes split evenly both ways used here: 4 packets of 256 or 8 of 128.
    const QByteArray image = image_of(4 * 256);
    QCOMPARE(int(byte_at(port.exchange(handshake("a.bin", 256, 4, false)), 11)), 0);
    QVERIFY(send_accepted(port, image, 256, 1, 2));

    // Same name but another packet length, then the right image without the flag:
    // both start from packet 1.
    QCOMPARE(int(byte_at(port.exchange(handshake("a.bin", 128, 8, true)), 11)), 0);
    QCOMPARE(sensor.bootloader_next_packet(), 1);
    // Taking one packet leaves the new session half done, so the handshake after it has something
    // to discard.
    QVERIFY(send_accepted(port, image, 128, 1, 1));
    QCOMPARE(int(byte_at(port.exchange(handshake("a.bin", 256, 4, false)), 11)), 0);
    // Packet 1 is accepted again although two packets of this very image were taken earlier:
    // without the flag nothing is continued.
    QVERIFY(send_accepted(port, image, 256, 1, 4));
    QCOMPARE(file_bytes(options.boot.image_path), image);
}

void TestSimBootloader::data_before_handshake_is_refused()
{
    VirtualSensor sensor;
    QVERIFY(sensor.start(sim::Options{}));
    SimPort port(sensor.device_path());
    // Number and count fit together, so the missing handshake is the one thing wrong with this
    // packet.
    const QByteArray reply = port.exchange(data_packet(1, 1, "abc"));
    QVERIFY(is_reply(reply, 0x82, 16));
    QCOMPARE(int(byte_at(reply, 13)), 1);
    // The bytes of a refused packet must not reach the image.
    QVERIFY(sensor.bootloader_image().isEmpty());
}

void TestSimBootloader::version_text()
{
    sim::Options options;
    options.boot.version = "V9.8.7-sim";
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path());
    const QByteArray reply = port.exchange(version_query());
    // 23 bytes come before the text and 11 after it, the checksum among them, which makes the 34.
    // "V9.8.7-sim" has 10 characters, so the reply is 44 bytes and mid(23, 10) cuts out the text.
    const int length = 34 + options.boot.version.size();
    QVERIFY2(is_reply(reply, 0x84, length), reply.toHex(' ').constData());
    QCOMPARE(reply.mid(23, length - 11 - 23), options.boot.version);
}

void TestSimBootloader::speed_change_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("field_offset");  // where the reply states the speed
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("padded");  // --speed-reply-padded
    // Code 0x06 asks for a speed by its value in hundreds, so that it fits 16 bits: 115200 is sent
    // as 1152. Code 0x05, used in the index rows, asks by table index.
    auto by_value = [](int rate) {
        QByteArray payload;
        append_be16(payload, uint16_t(rate / 100));
        return build_packet(1, 0x06, payload);
    };
    QTest::newRow("index 6") << build_packet(1, 0x05, testsupport::hex("00 06")) << 57600 << 8 << 6 << false;
    // An offset of 8 also tells the test to read the field as one byte; an offset of 7 means a
    // 16-bit value.
    QTest::newRow("index 2, no B constant, padded")
        << build_packet(1, 0x05, testsupport::hex("00 02")) << 14400 << 8 << 2 << true;
    QTest::newRow("value 115200") << by_value(115200) << 115200 << 7 << 1152 << false;
    QTest::newRow("value 128000, padded") << by_value(128000) << 128000 << 7 << 1280 << true;
}

// After the reply the sensor listens at the new rate only: a request at the old one is
// garbage to it, the same request at the new one is answered.
void TestSimBootloader::speed_change()
{
    QFETCH(QByteArray, request);
    QFETCH(int, rate);
    QFETCH(int, field_offset);
    QFETCH(int, field);
    QFETCH(bool, padded);
    VirtualSensor sensor;
    sim::Options options;
    options.boot.padded_speed_reply = padded;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path(), 9600);
    // 0 means that the sensor is not bound to a rate yet and understands the port at whatever rate
    // it uses.
    QCOMPARE(sensor.listening_rate(), 0);

    const QByteArray reply = port.exchange(request);
    // As long as the request, or 12 bytes with a reserved byte.
    QVERIFY2(is_reply(reply, uint8_t(byte_at(request, 6) | 0x80), padded ? 12 : 11), reply.toHex(' ').constData());
    // An index is read from the single byte at 8, a rate from the big-endian pair at 7: 1152 for
    // 115200.
    const int stated = field_offset == 8 ? byte_at(reply, 8) : be16_at(reply, 7);
    QCOMPARE(stated, field);
    QCOMPARE(sensor.listening_rate(), rate);

    // Taken after the exchange, so that the difference below covers the version query alone.
    const qint64 before = sensor.received_count();
    QVERIFY(port.send(version_query()));
    // The port still runs at 9600, so the 9 bytes of the query reach the sensor as garbage. They
    // count as received and misheard but not as a packet, which is why the request count stays at
    // 1 for the speed request.
    QVERIFY(sensor.wait_for_misheard(9, kWaitMs));
    QCOMPARE(sensor.received_count(), before + 9);
    QCOMPARE(sensor.request_count(RequestKind::Packet), 1);
    QVERIFY(!port.anything_within(kQuietMs));

    // Only the port changes its rate here; the sensor switched after its reply.
    QVERIFY(port.set_rate(rate));
    QVERIFY(port.send(version_query()));
    const QByteArray version = port.read_packet();
    QVERIFY(is_reply(version, 0x84, 34 + sim::BootloaderOptions{}.version.size()));
    // Still the 9 from before: nothing sent at the new rate was misheard.
    QCOMPARE(sensor.misheard_count(), qint64(9));
}

void TestSimBootloader::speed_outside_the_table_is_not_answered()
{
    VirtualSensor sensor;
    QVERIFY(sensor.start(sim::Options{}));
    SimPort port(sensor.device_path());
    QByteArray odd;
    append_be16(odd, 250);  // 25000 bit/s is not among the sensor's rates
    // Index 10 is not in the sensor's table, just as the rate in the next request is not.
    QVERIFY(port.send(build_packet(1, 0x05, testsupport::hex("00 0A"))));
    QVERIFY(port.send(build_packet(1, 0x06, odd)));
    // Both requests were counted as packets, so the silence that follows is the sensor's choice
    // and not a loss on the line.
    QVERIFY(sensor.wait_for_requests(RequestKind::Packet, 2, kWaitMs));
    QVERIFY(!port.anything_within(kQuietMs));
    QCOMPARE(sensor.listening_rate(), 0);
    // The sensor has kept its rate and still answers, so a refused speed change does not cut the
    // connection.
    QCOMPARE(port.exchange(version_query()).size(), 34 + sim::BootloaderOptions{}.version.size());
}

void TestSimBootloader::follows_the_program_rate_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("9600") << 9600;
    // 56000 and 76800 are not among the usual termios rates on Linux, so the rate has to get
    // through as a plain number.
    QTest::newRow("56000") << 56000;
    QTest::newRow("76800") << 76800;
    QTest::newRow("115200") << 115200;
}

void TestSimBootloader::follows_the_program_rate()
{
    QFETCH(int, rate);
    VirtualSensor sensor;
    QVERIFY(sensor.start(sim::Options{}));
    SimPort port(sensor.device_path(), rate);
    // The rate is read from the program's side of the pseudo-terminal before a byte has been sent.
    QCOMPARE(sensor.program_line_rate(), rate);
    QVERIFY(port.exchange(version_query()).size() > 0);
    QCOMPARE(sensor.misheard_count(), qint64(0));
}

void TestSimBootloader::fixed_rate_ignores_other_rates()
{
    sim::Options options;
    options.line_rate = 19200;
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path(), 9600);
    // A single FF triggers a measurement when it is understood. At the wrong rate it must end up
    // as one misheard byte and leave the trigger count at 0.
    QVERIFY(port.send(testsupport::hex("FF")));
    QVERIFY(sensor.wait_for_misheard(1, kWaitMs));
    QCOMPARE(sensor.trigger_count(), 0);
    QVERIFY(port.set_rate(19200));
    QVERIFY(port.send(testsupport::hex("FF")));
    QCOMPARE(port.read(4), testsupport::hex("FF 03 E8 EA"));
}

// The sensor's own frames, sent at its rate, are garbage to a port at another one.
void TestSimBootloader::fixed_rate_garbles_what_it_sends()
{
    sim::Options options;
    options.line_rate = 19200;
    // The sensor sends a frame every 20 ms without being asked, so the port hears something at
    // either rate.
    options.stream_period_ms = 20;
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path(), 9600);
    const QByteArray frame = testsupport::hex("FF 03 E8 EA");
    const QByteArray garbled = port.read(4);
    // A wrong rate changes the bytes but not how many arrive here, so the test needs four bytes
    // that differ from the frame.
    QCOMPARE(garbled.size(), 4);
    QVERIFY(garbled != frame);

    QVERIFY(port.set_rate(19200));
    // Drops what arrived at the old rate; this has to come after set_rate, or garbled bytes could
    // still slip in between.
    port.clear();
    // A frame already on its way when the rate changed may still come garbled.
    bool heard = false;
    // Up to three reads of four bytes, ending at the first clean frame.
    for (int i = 0; i < 3 && !heard; ++i)
        heard = port.read(4) == frame;
    QVERIFY(heard);
}

void TestSimBootloader::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("drop packet 2") << "drop";
    QTest::newRow("status 9 on packet 2") << "error";
    QTest::newRow("silent after packet 2") << "silent";
    QTest::newRow("vanish after packet 2") << "vanish";
}

void TestSimBootloader::faults()
{
    QFETCH(QString, fault);
    sim::Options options;
    // The texts must match the rows above. The last branch takes whatever is left, so a new fault
    // needs a branch of its own or it runs as "vanish".
    if (fault == QLatin1String("drop"))
        options.boot.drop_packet = 2;
    else if (fault == QLatin1String("error"))
        options.boot.error_packet = 2;
    else if (fault == QLatin1String("silent"))
        options.boot.silent_after = 2;
    else
        options.boot.vanish_after = 2;
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path());
    const QByteArray image = image_of(3 * 128);
    QCOMPARE(int(byte_at(port.exchange(handshake("f.bin", 128, 3, false)), 11)), 0);
    QVERIFY(send_accepted(port, image, 128, 1, 1));
    const QByteArray second = data_packet(2, 3, payload_of(image, 2, 128));

    // These two faults strike packet 2 itself, so it is sent by hand and not through
    // send_accepted. The wait is for 3 packets: the handshake, packet 1 and packet 2.
    if (fault == QLatin1String("drop") || fault == QLatin1String("error")) {
        QVERIFY(port.send(second));
        QVERIFY(sensor.wait_for_requests(RequestKind::Packet, 3, kWaitMs));
        if (fault == QLatin1String("drop")) {
            QVERIFY(!port.anything_within(kQuietMs));
        } else {
            const QByteArray reply = port.read_packet();
            QVERIFY(is_reply(reply, 0x82, 16));
            QCOMPARE(int(be16_at(reply, 9)), 2);
            QCOMPARE(int(byte_at(reply, 13)), 9);
        }
        // Once only: the same packet again is taken, and the image completes.
        QVERIFY(send_accepted(port, image, 128, 2, 3));
        // A faulted packet must not have been stored the first time, or its bytes would be in the
        // image twice.
        QCOMPARE(sensor.bootloader_image(), image);
        return;
    }

    // In the other two faults packet 2 is still taken and answered; the fault begins after it.
    QVERIFY(send_accepted(port, image, 128, 2, 2));
    if (fault == QLatin1String("silent")) {
        QVERIFY(port.send(data_packet(3, 3, payload_of(image, 3, 128))));
        QVERIFY(port.send(version_query()));
        // Five packets: the handshake, data packets 1 to 3 and the version query. The query shows
        // that the silence covers other requests too.
        QVERIFY(sensor.wait_for_requests(RequestKind::Packet, 5, kWaitMs));
        QVERIFY(!port.anything_within(kQuietMs));
        // Packet 3 was counted as a request but not stored, so the image ends after 2 * 128 = 256
        // bytes.
        QCOMPARE(sensor.bootloader_image(), image.left(256));
        // The device is still there, which sets this fault apart from "vanish".
        QVERIFY(sensor.is_present());
        return;
    }
    // The sensor goes away some time after its reply, so its state is polled, with the event loop
    // running, rather than read once.
    QVERIFY(QTest::qWaitFor([&] { return !sensor.is_present(); }, kWaitMs));
    QVERIFY(!QFile::exists(sensor.device_path()));
}

void TestSimBootloader::line_time_delays_replies()
{
    sim::Options options;
    options.line_time = true;
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path(), 9600);
    QVERIFY(port.send(handshake("t.bin", 128, 1, false)));
    QCOMPARE(port.read_packet().size(), 16);
    // The recorded lists are read after the sensor has come to rest, so they are complete.
    QVERIFY(sensor.wait_until_idle(kWaitMs));

    // The request (21 bytes) is understood only once it is through the line, and the
    // reply (16 bytes) leaves when it would be through: 10 bits a byte at 9600 bit/s.
    const auto received = sensor.received_chunks();
    const auto requests = sensor.requests();
    const auto sent = sensor.sent_chunks();
    QCOMPARE(int(requests.size()), 1);
    QCOMPARE(int(sent.size()), 1);
    using std::chrono::microseconds;
    // 21 bytes take 21875 microseconds and the 16 of the reply 16666 after integer division. These
    // are lower bounds, so a busy machine that runs late does not fail the test.
    QVERIFY(requests[0].at - received.front().at >= microseconds(21 * 10 * 1000000LL / 9600));
    QVERIFY(sent[0].at - requests[0].at >= microseconds(16 * 10 * 1000000LL / 9600));
}

// A slow bootloader takes its requests one after another: five sent at once are answered
// in their order, each its delay after the one before, and a handshake among them starts
// the image again as it would at once.
void TestSimBootloader::slow_bootloader_answers_in_turn()
{
    constexpr int kDelayMs = 300;
    sim::Options options;
    // Equal bounds leave no spread, which makes the delay exact enough to be checked below.
    options.boot.reply_delay_min_ms = options.boot.reply_delay_max_ms = kDelayMs;
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path());
    const QByteArray image = image_of(256);
    // The five packets go out in a single write, so the sensor must split them and queue the later
    // ones while it is still busy with the first.
    QVERIFY(port.send(handshake("s.bin", 128, 2, false) + data_packet(1, 2, payload_of(image, 1, 128))
                      + handshake("s.bin", 128, 2, false) + data_packet(1, 2, payload_of(image, 1, 128))
                      + data_packet(2, 2, payload_of(image, 2, 128))));
    QList<int> codes, numbers;
    for (int i = 0; i < 5; ++i) {
        const QByteArray reply = port.read_packet(kWaitMs);
        QVERIFY2(!reply.isEmpty(), qPrintable(QString::number(i)));
        codes << byte_at(reply, 6);
        // Packs a data reply into one number, packet * 10 + status: packet 2 accepted gives 20.
        // Had the second handshake not restarted the image, the fourth reply would name packet 2
        // with status 5 and give 25. A handshake reply adds just its status.
        numbers << (byte_at(reply, 6) == 0x82 ? be16_at(reply, 9) * 10 + byte_at(reply, 13) : byte_at(reply, 11));
    }
    QCOMPARE(codes, QList<int>({0x81, 0x82, 0x81, 0x82, 0x82}));
    QCOMPARE(numbers, QList<int>({0, 10, 0, 10, 20}));  // packet 1 is the first again after the second handshake
    QCOMPARE(sensor.bootloader_image(), image);

    const auto requests = sensor.requests();
    const auto sent = sensor.sent_chunks();
    QCOMPARE(int(requests.size()), 5);
    // Five replies, one chunk each, so that index i below stands for the i-th answer: the last,
    // with i = 4, may not leave before 5 * 300 = 1500 ms.
    QCOMPARE(int(sent.size()), 5);
    // No answer leaves before its turn: the i-th after i + 1 delays.
    for (size_t i = 0; i < sent.size(); ++i)
        QVERIFY2(sent[i].at - requests[0].at >= std::chrono::milliseconds(kDelayMs) * int(i + 1),
                 qPrintable(QString::number(i)));
}

void TestSimBootloader::slow_bootloader_option_data()
{
    QTest::addColumn<QString>("text");
    // A refused text has no bounds to compare, so its row carries -1 and the test returns once the
    // parser has reported an error.
    QTest::addColumn<int>("low");  // -1: refused
    QTest::addColumn<int>("high");
    QTest::newRow("one delay") << "1500" << 1500 << 1500;
    QTest::newRow("a spread") << "1000:2500" << 1000 << 2500;
    // A spread must not run from high to low; the parser refuses it and does not swap the two
    // ends.
    QTest::newRow("reversed") << "2500:1000" << -1 << -1;
    QTest::newRow("three parts") << "1:2:3" << -1 << -1;
    QTest::newRow("negative") << "-5" << -1 << -1;
}

void TestSimBootloader::slow_bootloader_option()
{
    QFETCH(QString, text);
    QFETCH(int, low);
    QFETCH(int, high);
    // Parsing alone is tested, no sensor is started.
    const sim::CliResult parsed = sim::parse_command_line({"--boot-reply-delay-ms", text});
    QCOMPARE(parsed.error.isEmpty(), low >= 0);
    if (low < 0)
        return;
    QCOMPARE(parsed.options.boot.reply_delay_min_ms, low);
    QCOMPARE(parsed.options.boot.reply_delay_max_ms, high);
    // Unless asked for, the bootloader answers at once.
    QCOMPARE(sim::parse_command_line({}).options.boot.reply_delay_max_ms, 0);
}

void TestSimBootloader::packet_sent_again_data()
{
    QTest::addColumn<bool>("reack");
    QTest::addColumn<int>("number");  // what the answer to the repeat names
    QTest::addColumn<int>("status");
    // After packet 1 the sensor wants packet 2, so the repeat is answered with number 2 and status
    // 5, the same answer a continued download gets.
    QTest::newRow("default: the packet wanted next") << false << 2 << 5;
    QTest::newRow("acknowledged again") << true << 1 << 0;
}

// The packet just taken, sent once more: by default the sensor names the one it wants;
// with --boot-reack-repeat it acknowledges the repeat as if it were new.
void TestSimBootloader::packet_sent_again()
{
    QFETCH(bool, reack);
    QFETCH(int, number);
    QFETCH(int, status);
    sim::Options options;
    options.boot.reack_repeated = reack;
    VirtualSensor sensor;
    QVERIFY(sensor.start(options));
    SimPort port(sensor.device_path());
    const QByteArray image = image_of(256);
    QCOMPARE(int(byte_at(port.exchange(handshake("r.bin", 128, 2, false)), 11)), 0);
    QVERIFY(send_accepted(port, image, 128, 1, 1));
    // The same number and the same bytes as the packet accepted just before, as a sender would
    // repeat it after losing the reply.
    const QByteArray again = port.exchange(data_packet(1, 2, payload_of(image, 1, 128)));
    QVERIFY2(is_reply(again, 0x82, 16), again.toHex(' ').constData());
    QCOMPARE(int(be16_at(again, 9)), number);
    QCOMPARE(int(byte_at(again, 13)), status);
    // Packet 2 is accepted next in either mode, so the repeat has not moved the sensor's position.
    QVERIFY(send_accepted(port, image, 128, 2, 2));
    // The image is 256 bytes, not 384: an acknowledged repeat is not stored a second time.
    QCOMPARE(sensor.bootloader_image(), image);
}

// Runs on QCoreApplication, so these tests need no display, while the event loop is still there
// for qWaitFor.
QTEST_GUILESS_MAIN(TestSimBootloader)
#include "tst_sim_bootloader.moc"
