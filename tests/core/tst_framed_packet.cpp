// The 0xAD 0xDA packet: building requests, the search form that finds a packet
// inside a frame, and the strict form that wants the frame to be one packet.
#include <QtTest>

#include "protocols/framed_packet.h"
#include "test_support.h"

using testsupport::hex;

// Checks build_packet(), packet_reply_code(), find_packet() and is_strict_packet() against byte
// strings written out by hand, CRC included. The two readers differ on purpose, and their rows
// show where: find_packet() steps over noise, relies on the length field and returns the first
// match with its offset, while is_strict_packet() accepts only a frame that is one packet from
// first byte to last and disregards the length field. Neither needs a device or any shared state,
// so each row is a plain call and a comparison.
class TstFramedPacket : public QObject {
    Q_OBJECT
private slots:
    void build_data();
    void build();
    void reply_code();
    void search_data();
    void search();
    void strict_data();
    void strict();
};

void TstFramedPacket::build_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");
    // The length covers the whole packet: 2 header bytes, 2 length bytes, address, 01, command, 2
    // payload bytes and 2 CRC bytes make 11, or 0x0B.
    QTest::newRow("frequency auto") << 0xFF << 0x32 << hex("02 00") << hex("AD DA 00 0B FF 01 32 02 00 93 78");
    QTest::newRow("no payload") << 0xFF << 0x04 << QByteArray() << hex("AD DA 00 09 FF 01 04 47 0F");
    QTest::newRow("device address") << 0x01 << 0x31 << hex("01 02 03") << hex("AD DA 00 0C 01 01 31 01 02 03 EA 56");
}

void TstFramedPacket::build()
{
    QFETCH(int, address);
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);
    QCOMPARE(build_packet(uint8_t(address), uint8_t(command), payload), expected);
}

void TstFramedPacket::reply_code()
{
    // A reply carries its request's code with the top bit set, so 0x31 comes back as 0xB1.
    QCOMPARE(packet_reply_code(packet_cmd::download_handshake), uint8_t(0x81));
    QCOMPARE(packet_reply_code(packet_cmd::echo_information), uint8_t(0xB0));
    QCOMPARE(packet_reply_code(packet_cmd::waveform_data), uint8_t(0xB1));
}

void TstFramedPacket::search_data()
{
    const QByteArray packet12 = hex("AD DA 00 0C FF 01 B1 01 02 03 D6 48");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("packet");
    QTest::newRow("exact 12 bytes") << packet12 << true << 0 << packet12;
    // The stray AD just before the header is followed by another AD, not DA, so the search has to
    // move on by one byte and match at offset 3.
    QTest::newRow("noise before, bytes after") << hex("00 13 AD") + packet12 + hex("EE 01") << true << 3 << packet12;
    // A bootloader answers a speed change with a packet the size of the request.
    QTest::newRow("11-byte frame, whole packet")
        << hex("AD DA 00 0B FF 01 32 02 00 93 78") << true << 0 << hex("AD DA 00 0B FF 01 32 02 00 93 78");
    // One byte shorter than the row above and refused, so 11 bytes is the smallest size found in
    // these rows.
    QTest::newRow("10-byte frame, whole packet") << hex("AD DA 00 0A FF 01 32 02 9D 53") << false << 0 << QByteArray();
    QTest::newRow("11-byte packet plus one byte")
        << hex("AD DA 00 0B FF 01 32 02 00 93 78 00") << true << 0 << hex("AD DA 00 0B FF 01 32 02 00 93 78");
    // 0x0D declares 13 bytes where the frame has only 12, so nothing may be read past the end.
    QTest::newRow("declared length beyond frame")
        << hex("AD DA 00 0D FF 01 B1 01 02 03 D6 48") << false << 0 << QByteArray();
    // On the wire the CRC's low byte comes first, D6 then 48.
    QTest::newRow("CRC high byte first") << hex("AD DA 00 0C FF 01 B1 01 02 03 48 D6") << false << 0 << QByteArray();
    QTest::newRow("no header") << hex("00 01 02 03 04 05 06 07 08 09 0A 0B") << false << 0 << QByteArray();
    QTest::newRow("declared length below shortest packet")
        << hex("AD DA 00 04 FF 01 B1 01 02 03 D6 48") << false << 0 << QByteArray();
    // Its CRC matches the four bytes before it: only the length check refuses it.
    QTest::newRow("declared length 6, CRC matching")
        << hex("AD DA 00 06 81 71 00 00 00 00 00 00") << false << 0 << QByteArray();
    // The scan stops 5 bytes before the end: a header in the last four bytes is not looked at.
    QTest::newRow("header too late") << hex("00 00 00 00 00 00 00 00 AD DA 00 0C") << false << 0 << QByteArray();
    // Only the first packet is returned; the second has to be searched for separately.
    QTest::newRow("first of two packets")
        << packet12 + hex("AD DA 00 0B FF 01 32 02 00 93 78") << true << 0 << packet12;
}

void TstFramedPacket::search()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, found);
    QFETCH(int, offset);
    QFETCH(QByteArray, packet);
    const auto result = find_packet(frame);
    QCOMPARE(result.has_value(), found);
    // The optional may be read only when it holds a value. The offset and packet of the refused
    // rows are fillers and are not compared.
    if (found) {
        QCOMPARE(result->offset, offset);
        QCOMPARE(result->packet, packet);
    }
}

void TstFramedPacket::strict_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("valid");
    QTest::newRow("11-byte packet") << hex("AD DA 00 0B FF 01 32 02 00 93 78") << true;
    // The length field is not consulted.
    QTest::newRow("length field ignored") << hex("AD DA 00 20 FF 01 32 02 00 95 63") << true;
    // The search form would step over this byte; the strict form does not.
    QTest::newRow("stray byte before") << hex("00 AD DA 00 0B FF 01 32 02 00 93 78") << false;
    QTest::newRow("byte after") << hex("AD DA 00 0B FF 01 32 02 00 93 78 EE") << false;
    QTest::newRow("CRC swapped") << hex("AD DA 00 0B FF 01 32 02 00 78 93") << false;
    QTest::newRow("wrong header") << hex("AD DB 00 0B FF 01 32 02 00 93 78") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TstFramedPacket::strict()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, valid);
    QCOMPARE(is_strict_packet(frame), valid);
}

// No application object is created, which suffices as the tests need no event loop.
QTEST_APPLESS_MAIN(TstFramedPacket)
#include "tst_framed_packet.moc"
