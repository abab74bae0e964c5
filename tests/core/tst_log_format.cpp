/*
 * Checks the text side of the serial log: time stamps, hex dumps, decoding of received GB18030
 * bytes and the names of capture files. Each test passes fixed input to one function and compares
 * the returned text, so the tests themselves open no file and read no clock.
 */
#include "terminal/gb18030.h"
#include "terminal/log_format.h"
#include "test_support.h"

#include <QtTest>

using testsupport::hex;

class TestLogFormat : public QObject {
    Q_OBJECT
private slots:
    void stamp_data();
    void stamp();
    void hex_text_has_a_space_after_every_pair();
    void gb18030_drops_what_does_not_decode_data();
    void gb18030_drops_what_does_not_decode();
    void capture_name_has_fourteen_digits();
};

void TestLogFormat::stamp_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("first event") << 0.0 << "RX"
                                 << "[000.00.00.000] RX: ";
    QTest::newRow("transmission") << 0.25 << "TX"
                                  << "[000.00.00.250] TX: ";
    // The fields are hours, minutes, seconds and milliseconds: 3723.456 = 3600 + 2 * 60 + 3.456.
    QTest::newRow("1 h 2 min 3.456 s") << 3723.456 << "RX"
                                       << "[001.02.03.456] RX: ";
    // Fractions of a millisecond are cut, not rounded; rounding would turn 59.9999 into 60.000 and
    // carry into the minutes.
    QTest::newRow("just below a minute") << 59.9999 << "RX"
                                         << "[000.00.59.999] RX: ";
    QTest::newRow("100 hours") << 100 * 3600.0 + 1.5 << "RX"
                               << "[100.00.01.500] RX: ";
    // Three digits are the least width of the hours, which grow to a fourth digit instead of
    // wrapping.
    QTest::newRow("1000 hours widen the field") << 1000 * 3600.0 << "TX"
                                                << "[1000.00.00.000] TX: ";
}

void TestLogFormat::stamp()
{
    QFETCH(double, offset);
    QFETCH(QString, direction);
    QFETCH(QString, stamp);
    const double reference = 12345.678;  // any point of the clock
    QCOMPARE(log_stamp(reference + offset, reference, direction), stamp);
}

void TestLogFormat::hex_text_has_a_space_after_every_pair()
{
    QCOMPARE(hex_text(hex("01 03 00 64")), QStringLiteral("01 03 00 64 "));
    QCOMPARE(hex_text(hex("ab ff 0a")), QStringLiteral("AB FF 0A "));
    QCOMPARE(hex_text(QByteArray()), QString());
}

void TestLogFormat::gb18030_drops_what_does_not_decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QByteArray("12345678") << "12345678";
    QTest::newRow("Chinese") << hex("C4 E3 BA C3") << QString::fromUtf8("你好");
    // Decoding resumes after the bad byte, so cd survives, and no replacement character marks the
    // gap.
    QTest::newRow("invalid byte in the middle") << (QByteArray("ab") + hex("FF") + QByteArray("cd")) << "abcd";
    QTest::newRow("lone lead byte at the end") << (QByteArray("ok") + hex("C4")) << "ok";
}

void TestLogFormat::gb18030_drops_what_does_not_decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(gb18030_decode(bytes), text);
}

void TestLogFormat::capture_name_has_fourteen_digits()
{
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    QCOMPARE(capture_file_name(QStringLiteral("dist"), when), QStringLiteral("./save/dist_20260304050607.txt"));
    // 20 hours after 05:06:07 is 01:06:07 on the next day, so the day must advance and the
    // one-digit hour must keep its zero.
    QCOMPARE(capture_file_name(QStringLiteral("com"), when.addSecs(3600 * 20)),
             QStringLiteral("./save/com_20260305010607.txt"));
}

QTEST_APPLESS_MAIN(TestLogFormat)
#include "tst_log_format.moc"
