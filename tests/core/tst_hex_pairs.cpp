// Serial assistant bytes: hexadecimal pairs, GB18030 text, appended checksums, the
// send builder and the exact match that stops periodic sending.
#include <QtTest>

#include "terminal/gb18030.h"
#include "terminal/hex_pairs.h"
#include "test_support.h"

using testsupport::hex;

// Qt Test runs the private slots in order of declaration, and a slot named X_data fills the rows
// with which X is then called, once per row. The names must stay paired, and the values streamed
// into a row must follow the order and types of its addColumn calls.
class TstHexPairs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pairs_data();
    void pairs();
    void gb18030_data();
    void gb18030();
    void checksum_data();
    void checksum();
    void verify_type();
    void send_data();
    void send();
    void stop_on_reply_data();
    void stop_on_reply();
};

void TstHexPairs::initTestCase()
{
    qputenv("SENSOR_ASSISTANT_QUIET", "1");  // diagnostics are counted, not read
}

void TstHexPairs::pairs_data()
{
    // Text is split at white space and each piece is cut into twos from the left, so "abc" gives
    // AB and a lone c that becomes 0C. A cut with a non-hex character adds one to invalid and no
    // byte: "0x12" is "0x", which is dropped, and "12", which is kept.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("invalid");
    QTest::newRow("spaced pairs") << "01 03 00 64" << hex("01 03 00 64") << 0;
    QTest::newRow("no spaces") << "010300" << hex("01 03 00") << 0;
    QTest::newRow("single digits") << "1 2 3" << hex("01 02 03") << 0;
    QTest::newRow("odd count") << "abc" << hex("AB 0C") << 0;
    QTest::newRow("0x prefix") << "0x12" << hex("12") << 1;
    QTest::newRow("blanks around") << "  ff\t" << hex("FF") << 0;
    QTest::newRow("newline between") << "1\n2" << hex("01 02") << 0;
    QTest::newRow("bad piece skipped") << "zz 01" << hex("01") << 1;
    QTest::newRow("sign is no digit") << "-1 05" << hex("05") << 1;
    // Both characters are digits to Unicode but not to the parser, and together they count as one
    // bad piece.
    QTest::newRow("full-width digits") << QString::fromUtf8(u8"０１") << QByteArray() << 1;
    QTest::newRow("nothing valid") << "g" << QByteArray() << 1;
    QTest::newRow("empty") << "" << QByteArray() << 0;
}

void TstHexPairs::pairs()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(int, invalid);
    // Starts at -1, a count that no row expects, so a hex_pairs() that left it unwritten would
    // fail even on rows without a bad piece.
    int count = -1;
    QCOMPARE(hex_pairs(text, &count), bytes);
    QCOMPARE(count, invalid);
}

void TstHexPairs::gb18030_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ASCII") << "AB" << hex("41 42");
    QTest::newRow("Chinese") << QString::fromUtf8(u8"中文") << hex("D6 D0 CE C4");
    // This character takes two 16-bit units in a QString, which the encoder must join into one
    // four-byte code instead of encoding each half.
    QTest::newRow("four-byte form") << QString::fromUtf8(u8"😀") << hex("94 39 FC 36");
}

void TstHexPairs::gb18030()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(gb18030_encode(text), bytes);
}

void TstHexPairs::checksum_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("result");
    QTest::newRow("ADD8 01 02 03") << hex("01 02 03") << int(VerifyType::Add8) << hex("01 02 03 06");
    // The sum is kept modulo 256: FF + 01 = 0x100, of which 00 is appended.
    QTest::newRow("ADD8 wraps") << hex("FF 01") << int(VerifyType::Add8) << hex("FF 01 00");
    QTest::newRow("ADD8 of nothing") << QByteArray() << int(VerifyType::Add8) << hex("00");
    // The CRC is appended low byte first: the value 0x0A84 becomes 84 0A. With no input the
    // register still holds its start value 0xFFFF, hence FF FF in the next row.
    QTest::newRow("CRC read request") << hex("01 03 00 00 00 01") << int(VerifyType::ModbusCrc16)
                                      << hex("01 03 00 00 00 01 84 0A");
    QTest::newRow("CRC of nothing") << QByteArray() << int(VerifyType::ModbusCrc16) << hex("FF FF");
}

void TstHexPairs::checksum()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);
    QFETCH(QByteArray, result);
    QCOMPARE(with_checksum(bytes, VerifyType(type)), result);
}

void TstHexPairs::verify_type()
{
    QCOMPARE(verify_type_from_text("ADD8"), std::optional<VerifyType>(VerifyType::Add8));
    QCOMPARE(verify_type_from_text("ModbusCRC16"), std::optional<VerifyType>(VerifyType::ModbusCrc16));
    QVERIFY(!verify_type_from_text("CRC"));
}

void TstHexPairs::send_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hex_send");
    QTest::addColumn<bool>("add_verify");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("sends");
    QTest::addColumn<QByteArray>("bytes");
    const int add8 = int(VerifyType::Add8);
    const int crc = int(VerifyType::ModbusCrc16);
    // Refusal depends on the text, not on the bytes it gives: "" sends nothing even with a
    // checksum asked for, while "zz" in hex mode still returns a value, holding no bytes or just
    // the checksum of nothing.
    QTest::newRow("empty text") << "" << true << true << crc << false << QByteArray();
    QTest::newRow("hex with ADD8") << "01 02 03" << true << true << add8 << true << hex("01 02 03 06");
    QTest::newRow("hex, no valid piece") << "zz" << true << false << add8 << true << QByteArray();
    QTest::newRow("hex, no valid piece, CRC") << "zz" << true << true << crc << true << hex("FF FF");
    QTest::newRow("hex, no valid piece, ADD8") << "zz" << true << true << add8 << true << hex("00");
    QTest::newRow("text") << "AB" << false << false << add8 << true << hex("41 42");
    QTest::newRow("text with CRC") << "AB" << false << true << crc << true << hex("41 42 B1 D1");
    QTest::newRow("text of hex digits") << "01" << false << false << add8 << true << hex("30 31");
    QTest::newRow("Chinese text") << QString::fromUtf8(u8"中文") << false << false << add8 << true
                                  << hex("D6 D0 CE C4");
    QTest::newRow("blank text is sent") << " " << false << false << add8 << true << hex("20");
}

void TstHexPairs::send()
{
    QFETCH(QString, text);
    QFETCH(bool, hex_send);
    QFETCH(bool, add_verify);
    QFETCH(int, type);
    QFETCH(bool, sends);
    QFETCH(QByteArray, bytes);
    const auto out = uart_ana_send(AssistantSend{text, hex_send, add_verify, VerifyType(type)});
    // An empty optional and an empty byte array are different results, so presence is compared
    // first. QCOMPARE leaves the function on a mismatch, which keeps the dereference below from
    // running on an empty optional.
    QCOMPARE(out.has_value(), sends);
    if (sends)
        QCOMPARE(*out, bytes);
}

void TstHexPairs::stop_on_reply_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("hex_rx");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("stops");
    QTest::newRow("exact text") << QByteArray("12345678") << "12345678" << false << true << true;
    QTest::newRow("one byte more") << QByteArray("123456789") << "12345678" << false << true << false;
    QTest::newRow("box unticked") << QByteArray("12345678") << "12345678" << false << false << false;
    QTest::newRow("hex exact") << hex("01 03") << "01 03" << true << true << true;
    // The whole frame must match: 00 01 03 contains 01 03 and still does not stop the sending.
    QTest::newRow("hex contained") << hex("00 01 03") << "01 03" << true << true << false;
    QTest::newRow("hex prefix only") << hex("01") << "01 03" << true << true << false;
    // With hex_rx off the expected text is not parsed as pairs, so its five characters must arrive
    // as five bytes.
    QTest::newRow("hex text read as text") << QByteArray("01 03") << "01 03" << false << true << true;
    QTest::newRow("GB18030 text") << hex("D6 D0") << QString::fromUtf8(u8"中") << false << true << true;
}

void TstHexPairs::stop_on_reply()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, expected);
    QFETCH(bool, hex_rx);
    QFETCH(bool, ticked);
    QTEST(get_same_stop(frame, expected, hex_rx, ticked), "stops");
}

QTEST_APPLESS_MAIN(TstHexPairs)
#include "tst_hex_pairs.moc"
