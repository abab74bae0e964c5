// Numbers typed into fields: what counts as a whole number, a one-byte address and
// a 16-bit value on the wire.
#include <QtTest>

#include "protocols/number_text.h"

// Feeds each field text to whole_number, byte_number and low16_number side by side, so a row shows
// which of the three accept it and with what value.
class TstNumberText : public QObject {
    Q_OBJECT
private slots:
    void numbers_data();
    void numbers();
};

void TstNumberText::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("whole");  // -999: none
    QTest::addColumn<int>("byte");      // -1: none
    QTest::addColumn<int>("low16");     // -1: none
    QTest::newRow("plain") << "12" << qint64(12) << 12 << 12;
    QTest::newRow("blanks") << "  7 " << qint64(7) << 7 << 7;
    QTest::newRow("plus sign") << "+5" << qint64(5) << 5 << 5;
    QTest::newRow("255") << "255" << qint64(255) << 255 << 255;
    QTest::newRow("256") << "256" << qint64(256) << -1 << 256;
    QTest::newRow("-1") << "-1" << qint64(-1) << -1 << 0xFFFF;
    // The 16-bit form keeps the low bits instead of refusing: 70000 - 65536 = 4464 = 0x1170, just
    // as -1 becomes 0xFFFF. The one-byte form refuses both.
    QTest::newRow("70000") << "70000" << qint64(70000) << -1 << 0x1170;
    QTest::newRow("empty") << "" << qint64(-999) << -1 << -1;
    QTest::newRow("hex") << "0x10" << qint64(-999) << -1 << -1;
    QTest::newRow("exponent") << "1e3" << qint64(-999) << -1 << -1;
    QTest::newRow("inner blank") << "1 2" << qint64(-999) << -1 << -1;
    QTest::newRow("beyond 64 bits") << "99999999999999999999" << qint64(-999) << -1 << -1;
}

void TstNumberText::numbers()
{
    QFETCH(QString, text);
    const auto whole = whole_number(text);
    const auto byte = byte_number(text);
    const auto low16 = low16_number(text);
    // A missing result is turned into the column's marker so that one comparison covers both
    // outcomes. The marker is -999 here because -1 is a genuine whole number in the table.
    QTEST(whole ? *whole : qint64(-999), "whole");
    QTEST(byte ? int(*byte) : -1, "byte");
    QTEST(low16 ? int(*low16) : -1, "low16");
}

QTEST_APPLESS_MAIN(TstNumberText)
#include "tst_number_text.moc"
