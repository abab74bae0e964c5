// The virtual sensor end to end: a test process opens the pseudo-terminal like the
// program would, writes requests and checks the bytes that come back, their order and
// the sensor's own logs. Waits are bounded; nothing asserts on wall-clock times.
#include "protocols/checksum.h"
#include "sim/virtual_sensor.h"
#include "test_support.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using sim::OutputKind;
using sim::RequestKind;
using sim::VirtualSensor;
using testsupport::hex;

namespace {

// Upper bound for a single wait, not a pause: a read or wait returns as soon as its bytes or event
// arrive, so a generous value slows down only a failing test.
constexpr int kWaitMs = 5000;

// The program's end of the line: the slave device opened raw.
class PortEnd {
public:
    // O_NONBLOCK keeps ::read from blocking past the deadline that read() works to, and O_NOCTTY
    // keeps the device from becoming the test process's controlling terminal. A failed open leaves
    // fd_ negative, which is_open() reports.
    explicit PortEnd(const QString &path)
    {
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) {
            // A terminal starts out in line mode, which holds bytes back until a newline and
            // treats some of them as control characters: the 03 in FF 03 E8 EA would be taken as
            // Ctrl-C. Raw mode passes each byte through unchanged and turns off the terminal's own
            // echo, which would otherwise send the sensor its replies back.
            termios tio{};
            ::tcgetattr(fd_, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~PortEnd() { close(); }
    // The object owns the descriptor, so a copy would close it a second time.
    PortEnd(const PortEnd &) = delete;
    PortEnd &operator=(const PortEnd &) = delete;

    bool is_open() const { return fd_ >= 0; }
    // May be called more than once: fd_ goes back to -1, so the destructor does nothing after an
    // explicit close.
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // A short write counts as failure and is not retried; the requests here are at most 24 bytes
    // long.
    bool write(const QByteArray &bytes)
    {
        return ::write(fd_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Exactly n bytes, or fewer when the wait runs out or the line hangs up.
    QByteArray read(int n, int timeout_ms = kWaitMs)
    {
        QByteArray bytes;
        // The deadline is fixed once for the whole call, so a reply trickling in piece by piece
        // cannot extend the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (bytes.size() < n) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{fd_, POLLIN, 0};
            // Zero is a timeout and a negative result may be an interrupted call; both go back to
            // the top of the loop, where the remaining time is worked out again.
            if (::poll(&p, 1, int(left.count())) <= 0)
                continue;
            // The hang-up is noted but the loop goes on to read, because bytes sent before it may
            // still be waiting. The loop ends once a read brings nothing more.
            if (p.revents & (POLLHUP | POLLERR))
                hung_up_ = true;
            char buffer[256];
            // Asks for no more than is still missing, so the bytes of a following reply stay on
            // the line for the next read(). The tests depend on this when they read an echo and
            // then the reply.
            const ssize_t got = ::read(fd_, buffer, size_t(std::min<int>(n - bytes.size(), sizeof buffer)));
            if (got > 0) {
                bytes.append(buffer, int(got));
                continue;
            }
            // Zero bytes means end of file. EAGAIN and EINTR mean only that nothing was read this
            // time, so the loop tries again; other errors count as the far end having gone.
            if (got == 0 || (errno != EAGAIN && errno != EINTR))
                hung_up_ = true;
            if (hung_up_)
                break;
        }
        return bytes;
    }

    // Whether the far end has gone: the line reports a hang-up or end of file.
    bool wait_hang_up(int timeout_ms = kWaitMs)
    {
        // Asks for 1 MiB, far more than a test sends, so the read ends by hang-up or timeout and
        // not by being satisfied. Whatever was still unread is thrown away.
        read(1 << 20, timeout_ms);
        return hung_up_;
    }

private:
    int fd_ = -1;
    // Set by read() and not cleared again, so a hang-up met during an ordinary read is still
    // reported by a later wait_hang_up().
    bool hung_up_ = false;
};

// Completes a Modbus frame given without its checksum. Frames built here rest on append_crc16
// being right; those written out in full, such as 01 03 01 00 00 01 85 F6, check the sensor
// against fixed bytes instead.
QByteArray with_crc(const char *spaced)
{
    QByteArray frame = hex(spaced);
    append_crc16(frame);
    return frame;
}

}  // namespace

// Each test starts a sensor of its own, so logs, counts and registers begin afresh and the tests
// do not depend on their order. Qt Test finds the slots by name: one ending in _data supplies the
// rows for the slot without that ending.
class TestVirtualSensor : public QObject {
    Q_OBJECT

private slots:
    void trigger_is_answered_with_one_channel_frame();
    void trigger_in_four_channel_mode();
    void qserialport_talks_to_the_device_data();
    void qserialport_talks_to_the_device();
    void streams_frames_by_itself();
    void echo_comes_whole_before_the_reply();
    void corrupted_echo_still_precedes_reply();
    void modbus_read_write_round_trip();
    void modbus_faults();
    void late_modbus_replies_answer_every_request_in_order();
    void request_in_pieces_is_one_request();
    void orvek_request_and_wrong_reply_address();
    void switch_output_acknowledgement();
    void automatic_frequency_selection_reports_progress();
    void custom_and_default_frequency();
    void script_chunks_are_separate_writes();
    void vanish_removes_device_and_link();
    void stop_removes_link();
};

void TestVirtualSensor::trigger_is_answered_with_one_channel_frame()
{
    VirtualSensor sensor;
    sim::Options options;
    options.distance = 1000;
    QString error;
    QVERIFY2(sensor.start(options, &error), qPrintable(error));
    PortEnd port(sensor.device_path());
    QVERIFY(port.is_open());

    QVERIFY(port.write(hex("FF")));
    // The distance goes out high byte first, and the last byte is the low byte of the sum of those
    // before it: 1000 is 03 E8, and FF + 03 + E8 = 1EA gives EA. For 0x1234 below, FF + 12 + 34 =
    // 145 gives 45.
    QCOMPARE(port.read(4), hex("FF 03 E8 EA"));

    sensor.set_distance(0x1234);
    QVERIFY(port.write(hex("FF")));
    QCOMPARE(port.read(4), hex("FF 12 34 45"));

    QCOMPARE(sensor.trigger_count(), 2);
    QCOMPARE(sensor.received_bytes(), hex("FF FF"));
    const auto requests = sensor.requests();
    QCOMPARE(int(requests.size()), 2);
    QCOMPARE(requests[0].kind, RequestKind::Trigger);
    QCOMPARE(requests[0].bytes, hex("FF"));
}

void TestVirtualSensor::trigger_in_four_channel_mode()
{
    VirtualSensor sensor;
    sim::Options options;
    options.four_channel = true;
    // The values differ in both bytes and include the 0xFFFF extreme, so swapped channels or
    // swapped bytes would show. The frame is one header byte, four two-byte distances and the sum:
    // 10 bytes.
    options.four_distances = {{1, 0x0203, 0xFFFF, 1000}};
    QVERIFY(sensor.start(options));
    PortEnd port(sensor.device_path());

    QVERIFY(port.write(hex("FF")));
    const QByteArray frame = port.read(10);
    // Checked before frame[9] is touched, since a timed-out read returns fewer bytes.
    QCOMPARE(frame.size(), 10);
    QCOMPARE(frame.left(9), hex("FF 00 01 02 03 FF FF 03 E8"));
    QCOMPARE(uint8_t(frame[9]), byte_sum(frame.constData(), 9));
}

void TestVirtualSensor::qserialport_talks_to_the_device_data()
{
    QTest::addColumn<int>("baud");
    QTest::newRow("9600") << 9600;
    QTest::newRow("14400") << 14400;
    QTest::newRow("128000") << 128000;
}

// The program's own port class opens the device at the rates it offers, standard or not.
void TestVirtualSensor::qserialport_talks_to_the_device()
{
    QFETCH(int, baud);
    VirtualSensor sensor;
    QVERIFY(sensor.start(sim::Options{}));
    QSerialPort port;
    port.setPortName(sensor.device_path());
    port.setBaudRate(baud);
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    QCOMPARE(port.write(hex("FF")), qint64(1));
    // write() only queues the byte. No event loop runs in this test, so the waitFor calls do the
    // actual sending and receiving.
    QVERIFY(port.waitForBytesWritten(kWaitMs));
    QByteArray reply;
    // The reply may come in several pieces, so they are collected until four bytes are there or
    // one wait runs out; a short reply then fails the comparison.
    while (reply.size() < 4 && port.waitForReadyRead(kWaitMs))
        reply += port.readAll();
    QCOMPARE(reply, hex("FF 03 E8 EA"));
    port.close();
}

void TestVirtualSensor::streams_frames_by_itself()
{
    VirtualSensor sensor;
    sim::Options options;
    options.stream_period_ms = 20;
    QVERIFY(sensor.start(options));
    PortEnd port(sensor.device_path());

    // Every frame arrives whole and well-formed, one after another.
    const QByteArray bytes = port.read(5 * 4);
    QCOMPARE(bytes.size(), 5 * 4);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(bytes.mid(4 * i, 4), hex("FF 03 E8 EA"));
    // Nothing was received, so the frames cannot be answers to a trigger.
    QCOMPARE(sensor.received_count(), 0);
    QCOMPARE(sensor.trigger_count(), 0);
    for (const auto &chunk : sensor.sent_chunks())
        QCOMPARE(chunk.kind, OutputKind::Stream);

    // A period of 0 ends the stream, after which the sensor is expected to fall idle.
    sensor.set_stream_period_ms(0);
    QVERIFY(sensor.wait_until_idle(kWaitMs));
}

void TestVirtualSensor::echo_comes_whole_before_the_reply()
{
    VirtualSensor sensor;
    sim::Options options;
    options.echo.enabled = true;
    // The five-byte request is echoed as two bytes, a 3 ms gap, then the remaining three. The port
    // sees one run of bytes; the split shows only in the sensor's log.
    options.echo.split_first = 2;
    options.echo.split_gap_ms = 3;
    QVERIFY(sensor.start(options));
    PortEnd port(sensor.device_path());

    const QByteArray request = hex("FB 05 03 E8 EB");
    QVERIFY(port.write(request));
    QCOMPARE(port.read(5), request);
    // The acknowledgement repeats the command with its top bit set (05 becomes 85), then the value
    // 03 E8, a status of 00 and the low byte of the sum: FB + 85 + 03 + E8 + 00 = 26B gives 6B.
    QCOMPARE(port.read(6), hex("FB 85 03 E8 00 6B"));

    // The log is read only after the sensor has finished, so it holds both echo pieces and the
    // reply.
    QVERIFY(sensor.wait_until_idle(kWaitMs));
    const auto sent = sensor.sent_chunks();
    QCOMPARE(int(sent.size()), 3);
    QCOMPARE(sent[0].kind, OutputKind::Echo);
    QCOMPARE(sent[0].bytes, hex("FB 05"));
    QCOMPARE(sent[1].kind, OutputKind::Echo);
    QCOMPARE(sent[1].bytes, hex("03 E8 EB"));
    QCOMPARE(sent[2].kind, OutputKind::Reply);
    QVERIFY(sent[1].at <= sent[2].at);
}

void TestVirtualSensor::corrupted_echo_still_precedes_reply()
{
    VirtualSensor sensor;
    sim::Options options;
    options.echo.enabled = true;
    options.echo.corrupt_first = true;
    QVERIFY(sensor.start(options));
    PortEnd port(sensor.device_path());

    QVERIFY(port.write(hex("FF")));
    // The one-byte request FF comes back as 00. Only the echo is damaged: the sensor has still
    // understood the trigger and answers it.
    QCOMPARE(port.read(1), hex("00"));
    QCOMPARE(port.read(4), hex("FF 03 E8 EA"));
}

void TestVirtualSensor::modbus_read_write_round_trip()
{
    VirtualSensor sensor;
    sim::Options options;
    options.distance = 1000;
    QVERIFY(sensor.start(options));
    PortEnd port(sensor.device_path());

    // Read of the processed value.
    QVERIFY(port.write(hex("01 03 01 00 00 01 85 F6")));
    // Address, function, a byte count of 02, the value 03 E8, then the CRC with its low byte
    // first.
    QCOMPARE(port.read(7), hex("01 03 02 03 E8 B8 FA"));

    // A write to the read-write address register is echoed unchanged and sticks.
    const QByteArray write = hex("01 06 02 00 00 02 09 B3");
    QVERIFY(port.write(write));
    QCOMPARE(port.read(8), write);
    // The new value is stored, yet the sensor goes on answering as slave 1, as the reads below
    // show.
    QCOMPARE(sensor.register_value(0x0200), std::optional<uint16_t>(2));
    QVERIFY(port.write(with_crc("01 03 02 00 00 01")));
    QCOMPARE(port.read(7), with_crc("01 03 02 00 02"));

    // A request for another slave goes unanswered: the next bytes are the reply to the
    // request after it, from address 0xFF, which is accepted.
    QVERIFY(port.write(with_crc("05 03 01 00 00 01")));
    // The sensor logs the request even though it does not answer. Waiting for it, the third read
    // so far, keeps the next request from arriving while this one is still being taken in.
    QVERIFY(sensor.wait_for_requests(RequestKind::ModbusRead, 3, kWaitMs));
    QVERIFY(port.write(hex("FF 03 01 00 00 01 90 28")));
    QCOMPARE(port.read(7), hex("01 03 02 03 E8 B8 FA"));

    // Writing a read-only register gives an exception and changes nothing.
    QVERIFY(port.write(with_crc("01 06 01 00 00 07")));
    // An exception reply is five bytes: the address, the function with its top bit set (06 becomes
    // 86), the code 02 and the CRC.
    QCOMPARE(port.read(5), with_crc("01 86 02"));
    QCOMPARE(sensor.register_value(0x0100), std::optional<uint16_t>(1000));

    // Registers set through the API.
    sensor.set_register({0x0300, 0xBEEF, false, false});
    QVERIFY(port.write(with_crc("01 03 03 00 00 01")));
    QCOMPARE(port.read(7), with_crc("01 03 02 BE EF"));

    // Requests count whether or not they succeed: the five reads include the one for slave 5, and
    // the two writes include the refused one.
    QCOMPARE(sensor.request_count(RequestKind::ModbusRead), 5);
    QCOMPARE(sensor.request_count(RequestKind::ModbusWrite), 2);
    QCOMPARE(sensor.trigger_count(), 0);  // the leading FF of a request to 0xFF is no trigger
}

void TestVirtualSensor::modbus_faults()
{
    // One running sensor goes through the faults in turn. Each update clears the previous fault as
    // it sets the next, so a reply shows a single fault at a time.
    VirtualSensor sensor;
    QVERIFY(sensor.start(sim::Options{}));
    PortEnd port(sensor.device_path());
    const QByteArray read = hex("01 03 01 00 00 01 85 F6");

    sensor.update([](sim::Options &o) { o.crc_high_first = true; });
    QVERIFY(port.write(read));
    // The same CRC as in a correct reply, B8 FA, with its two bytes swapped.
    QCOMPARE(port.read(7), hex("01 03 02 03 E8 FA B8"));

    sensor.update([](sim::Options &o) {
        o.crc_high_first = false;
        o.corrupt_checksum = true;
    });
    QVERIFY(port.write(read));
    const QByteArray bad = port.read(7);
    QCOMPARE(bad.left(5), hex("01 03 02 03 E8"));
    // The test asks only that the checksum be wrong, not which wrong bytes are sent.
    QVERIFY(!crc16_trailer_ok(bad));

    sensor.update([](sim::Options &o) {
        o.corrupt_checksum = false;
        o.reply_address = 7;
    });
    QVERIFY(port.write(read));
    // The checksum is worked out over the changed address, so the address is the only thing wrong
    // with this reply. Setting reply_address to -1 below brings back the sensor's own.
    QCOMPARE(port.read(7), with_crc("07 03 02 03 E8"));

    sensor.update([](sim::Options &o) {
        o.reply_address = -1;
        o.modbus_two_registers = true;
    });
    QVERIFY(port.write(read));
    // One register was asked for, but the byte count is 04 and the value comes twice, making nine
    // bytes instead of seven.
    QCOMPARE(port.read(9), with_crc("01 03 04 03 E8 03 E8"));

    // Silence: the request is heard but not answered; the reply to the next one comes next.
    sensor.update([](sim::Options &o) {
        o.modbus_two_registers = false;
        o.silent = true;
    });
    QVERIFY(port.write(read));
    // This is the fifth read of the test. It must have been taken in before silence is lifted, or
    // the sensor might answer it after all.
    QVERIFY(sensor.wait_for_requests(RequestKind::ModbusRead, 5, kWaitMs));
    sensor.update([](sim::Options &o) {
        o.silent = false;
        o.reply_delay_ms = 30;
    });
    // Asks for a different register, so the value 1 cannot be confused with a late answer of 1000
    // to the silenced read.
    QVERIFY(port.write(with_crc("01 03 02 00 00 01")));
    QCOMPARE(port.read(7), with_crc("01 03 02 00 01"));
}

// A busy sensor: three reads sent at once are answered 40 to 80 ms after each, every one,
// in the order asked.
void TestVirtualSensor::late_modbus_replies_answer_every_request_in_order()
{
    VirtualSensor sensor;
    sim::Options options;
    // Three different values tie each reply to its request: 1111 is 04 57, 2222 is 08 AE and 3 is
    // 00 03.
    options.registers = {{0x0100, 1111, false, false}, {0x0101, 2222, false, false}, {0x0200, 3, true, false}};
    options.modbus_reply_delay_ms = 40;
    options.modbus_reply_delay_max_ms = 80;
    QVERIFY(sensor.start(options));
    PortEnd port(sensor.device_path());
    // All 24 bytes go out in one write, so the sensor has to cut them into three requests of eight
    // bytes itself.
    QVERIFY(port.write(with_crc("01 03 01 00 00 01") + with_crc("01 03 01 01 00 01") + with_crc("01 03 02 00 00 01")));
    QCOMPARE(port.read(21), with_crc("01 03 02 04 57") + with_crc("01 03 02 08 AE") + with_crc("01 03 02 00 03"));
    const auto requests = sensor.requests();
    const auto sent = sensor.sent_chunks();
    QCOMPARE(int(requests.size()), 3);
    QCOMPARE(int(sent.size()), 3);
    for (size_t i = 0; i < sent.size(); ++i) {
        QCOMPARE(sent[i].kind, OutputKind::Reply);
        // Only the lower bound is checked, since a busy machine may deliver a reply later than the
        // 80 ms maximum. Request i can be paired with chunk i because both logs were found to hold
        // three entries.
        QVERIFY(sent[i].at - requests[i].at >= std::chrono::milliseconds(40));
    }
}

void TestVirtualSensor::request_in_pieces_is_one_request()
{
    VirtualSensor sensor;
    sim::Options options;
    options.incomplete_hold_ms = 2000;  // the second piece may come late on a busy machine
    QVERIFY(sensor.start(options));
    PortEnd port(sensor.device_path());

    QVERIFY(port.write(hex("01 03 01")));
    // Makes sure the first three bytes were taken in by themselves; without this wait both writes
    // could arrive together and the split would not be tested.
    QVERIFY(sensor.wait_for_received(3, kWaitMs));
    QVERIFY(port.write(hex("00 00 01 85 F6")));
    QCOMPARE(port.read(7), hex("01 03 02 03 E8 B8 FA"));
    QCOMPARE(sensor.request_count(RequestKind::ModbusRead), 1);

    // Noise before a trigger is set aside and the trigger still answered.
    QVERIFY(port.write(hex("12 34 FF")));
    QCOMPARE(port.read(4), hex("FF 03 E8 EA"));
    QVERIFY(sensor.wait_for_requests(RequestKind::Unrecognised, 1, kWaitMs));
    const auto requests = sensor.requests();
    // Entry 0 is the Modbus read from above. The noise is logged as an entry of its own ahead of
    // the trigger that followed it in the same write.
    QCOMPARE(requests[1].kind, RequestKind::Unrecognised);
    QCOMPARE(requests[1].bytes, hex("12 34"));
    QCOMPARE(requests[2].kind, RequestKind::Trigger);
}

void TestVirtualSensor::orvek_request_and_wrong_reply_address()
{
    VirtualSensor sensor;
    sim::Options options;
    options.distance = 1000;
    QVERIFY(sensor.start(options));
    PortEnd port(sensor.device_path());

    QVERIFY(port.write(hex("55 AA 01 01 01")));
    // The last byte is again the low byte of the sum: 55 + AA + 01 + 01 + 03 + E8 = 1EC gives EC.
    QCOMPARE(port.read(7), hex("55 AA 01 01 03 E8 EC"));

    sensor.update([](sim::Options &o) { o.reply_address = 0xFF; });
    QVERIFY(port.write(hex("55 AA 01 01 01")));
    const QByteArray reply = port.read(7);
    QCOMPARE(reply.left(6), hex("55 AA FF 01 03 E8"));
    // The sum must cover the replaced address, which makes it EA here instead of EC, so the frame
    // is well-formed and only its address is wrong.
    QCOMPARE(uint8_t(reply[6]), byte_sum(reply.constData(), 6));
    QCOMPARE(sensor.request_count(RequestKind::Orvek), 2);
}

void TestVirtualSensor::switch_output_acknowledgement()
{
    VirtualSensor sensor;
    QVERIFY(sensor.start(sim::Options{}));
    PortEnd port(sensor.device_path());

    QVERIFY(port.write(hex("FB 06 00 01 02")));
    QCOMPARE(port.read(6), hex("FB 86 00 01 00 82"));
    QCOMPARE(sensor.switch_polarity(), 1);

    // The status is the fifth byte of the acknowledgement. With 01 in place of 00 the sum goes
    // from 6B to 6C.
    sensor.update([](sim::Options &o) { o.switch_status = 1; });
    QVERIFY(port.write(hex("FB 05 03 E8 EB")));
    QCOMPARE(port.read(6), hex("FB 85 03 E8 01 6C"));
    // -1 stands for no threshold taken yet, which a real setting of 0 could not express.
    QCOMPARE(sensor.switch_threshold(), -1);  // refused, so not taken

    sensor.update([](sim::Options &o) { o.switch_status = 0; });
    QVERIFY(port.write(hex("FB 05 03 E8 EB")));
    QCOMPARE(port.read(6), hex("FB 85 03 E8 00 6B"));
    QCOMPARE(sensor.switch_threshold(), 1000);
}

void TestVirtualSensor::automatic_frequency_selection_reports_progress()
{
    VirtualSensor sensor;
    sim::Options options;
    // With three steps the first reply and the next two queries report progress, and the third
    // query brings the result.
    options.auto_steps = 3;
    options.auto_frequency = 0x0140;
    QVERIFY(sensor.start(options));
    PortEnd port(sensor.device_path());
    // The two requests differ in the byte after 32, 02 to start and 03 to ask, and so in their
    // CRC. The 00 0B is the length of the whole packet, 11 bytes with the CRC; replies carry 00 0F
    // for 15.
    const QByteArray automatic = hex("AD DA 00 0B FF 01 32 02 00 93 78");
    const QByteArray query = hex("AD DA 00 0B FF 01 32 03 00 92 E8");

    // Payload at 7..12: success, failure, step, status, frequency.
    QVERIFY(port.write(automatic));
    QByteArray reply = port.read(15);
    QCOMPARE(reply.size(), 15);
    QCOMPARE(reply.left(7), hex("AD DA 00 0F 01 01 B2"));
    QVERIFY(crc16_trailer_ok(reply));
    QCOMPARE(reply.mid(9, 2), hex("01 02"));  // step 1, in progress
    int last_success = uint8_t(reply[7]);

    for (int i = 0; i < 2; ++i) {
        QVERIFY(port.write(query));
        reply = port.read(15);
        QVERIFY(crc16_trailer_ok(reply));
        QCOMPARE(reply.mid(9, 2), hex("01 02"));
        // The step stays at 1 throughout, so the success count is what shows progress; it must
        // rise with every reply.
        QVERIFY(uint8_t(reply[7]) > last_success);
        last_success = uint8_t(reply[7]);
    }
    QVERIFY(port.write(query));
    reply = port.read(15);
    QVERIFY(crc16_trailer_ok(reply));
    QCOMPARE(reply.mid(7, 6), hex("0A 00 00 01 01 40"));  // step 0, success, chosen frequency
    QCOMPARE(sensor.current_frequency(), uint16_t(0x0140));

    // Later queries report the frequency, step 0.
    QVERIFY(port.write(query));
    reply = port.read(15);
    // Starts at the step byte, leaving the success and failure counts after completion unchecked.
    QCOMPARE(reply.mid(9, 4), hex("00 01 01 40"));
}

void TestVirtualSensor::custom_and_default_frequency()
{
    VirtualSensor sensor;
    QVERIFY(sensor.start(sim::Options{}));
    PortEnd port(sensor.device_path());

    // Divisor 7: 4800 / 7 = 685 hundredths.
    QByteArray custom = hex("AD DA 00 0B FF 01 32 04 07");
    append_crc16(custom);
    QVERIFY(port.write(custom));
    QByteArray reply = port.read(15);
    QVERIFY(crc16_trailer_ok(reply));
    QCOMPARE(reply.mid(9, 4), hex("00 01 02 AD"));

    // With a status of 0 the request for the default is refused, and the reply carries the 685
    // still in force. The same request succeeds below and gives 300, which is 01 2C.
    sensor.update([](sim::Options &o) { o.frequency_status = 0; });
    QVERIFY(port.write(hex("AD DA 00 0B FF 01 32 01 00 93 88")));
    reply = port.read(15);
    QVERIFY(crc16_trailer_ok(reply));
    QCOMPARE(reply.mid(9, 4), hex("00 00 02 AD"));  // failed: frequency kept

    sensor.update([](sim::Options &o) { o.frequency_status = 1; });
    QVERIFY(port.write(hex("AD DA 00 0B FF 01 32 01 00 93 88")));
    reply = port.read(15);
    QCOMPARE(reply.mid(9, 4), hex("00 01 01 2C"));
    QCOMPARE(sensor.current_frequency(), uint16_t(300));
}

void TestVirtualSensor::script_chunks_are_separate_writes()
{
    VirtualSensor sensor;
    QVERIFY(sensor.start(sim::Options{}));
    PortEnd port(sensor.device_path());
    QVERIFY(sensor.wait_for_peer(true, kWaitMs));

    // The numbers are milliseconds from the start of the script. The first two chunks are halves
    // of one frame and the third is a whole frame.
    sensor.play({{0, hex("FF 03")}, {5, hex("E8 EA")}, {30, hex("FF 03 E8 EA")}});
    QCOMPARE(port.read(8), hex("FF 03 E8 EA FF 03 E8 EA"));
    QVERIFY(sensor.wait_until_idle(kWaitMs));
    const auto sent = sensor.sent_chunks();
    // The port reads one run of eight bytes, so only the log can show that three separate writes
    // were made.
    QCOMPARE(int(sent.size()), 3);
    QCOMPARE(sent[0].bytes, hex("FF 03"));
    QCOMPARE(sent[1].bytes, hex("E8 EA"));
    QCOMPARE(sent[2].bytes, hex("FF 03 E8 EA"));
    for (const auto &chunk : sent)
        QCOMPARE(chunk.kind, OutputKind::Script);
    QVERIFY(sent[0].at < sent[1].at && sent[1].at < sent[2].at);
}

void TestVirtualSensor::vanish_removes_device_and_link()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("sensor"));
    VirtualSensor sensor;
    sim::Options options;
    options.link_path = link;
    QVERIFY(sensor.start(options));
    const QString device = sensor.device_path();
    QCOMPARE(sensor.link_path(), link);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), device);

    // Opened through the link, like a configured port name.
    PortEnd port(link);
    QVERIFY(port.is_open());
    QVERIFY(port.write(hex("FF")));
    QCOMPARE(port.read(4), hex("FF 03 E8 EA"));

    // The device number may be taken at once by another process's pseudo-terminal, so
    // the device's going away is seen on the open port, and the link must be gone.
    sensor.vanish();
    QVERIFY(!sensor.is_present());
    // isSymLink() looks at the link itself, whereas exists() would follow it and report a dangling
    // link as gone.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(port.wait_hang_up());
    // Vanishing takes away only the device and its link; the sensor keeps running until stop().
    QVERIFY(sensor.is_running());
    sensor.stop();
    QVERIFY(!sensor.is_running());
}

void TestVirtualSensor::stop_removes_link()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("sensor"));
    // Declared outside the block so that the open port outlives the sensor and can see the line go
    // down.
    std::unique_ptr<PortEnd> port;
    {
        // stop() is not called here: leaving the block destroys the sensor, and that alone must
        // remove the link and hang up the line.
        VirtualSensor sensor;
        sim::Options options;
        options.link_path = link;
        QVERIFY(sensor.start(options));
        port = std::make_unique<PortEnd>(link);
        QVERIFY(port->is_open());
    }
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(port->wait_hang_up());
}

// The guiless main creates a core application, so the test needs no display.
QTEST_GUILESS_MAIN(TestVirtualSensor)
#include "tst_virtual_sensor.moc"
