// When the waveform tab tells that no valid reply came: only while the capture runs,
// only after a stretch without one, with the age of the waveform on screen.
#include <QtTest>

#include "ui/language_page.h"
#include "wave/wave_freshness.h"

class TstWaveFreshness : public QObject {
    Q_OBJECT
private slots:
    void notice_data();
    void notice();
    void not_capturing_says_nothing();
};

void TstWaveFreshness::notice_data()
{
    QTest::addColumn<double>("last_valid");  // < 0: none in this run
    QTest::addColumn<double>("shown");       // < 0: no waveform shown
    QTest::addColumn<double>("now");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("text");  // null: no notice
    // The capture starts at 10 s.
    QTest::newRow("replies coming") << 11.5 << 11.0 << 12.0 << int(English) << QString();
    QTest::newRow("just under the limit") << 11.0 << 11.0 << 12.9 << int(English) << QString();
    QTest::newRow("5 s without, English")
        << 11.0 << 10.5 << 16.2 << int(English) << "No valid reply for 5 s (the waveform shown is 5 s old)";
    QTest::newRow("5 s without, Chinese")
        << 11.0 << 10.5 << 16.2 << int(Chinese) << QString::fromUtf8(u8"5 秒没有收到有效应答（所示波形已有 5 秒）");
    QTest::newRow("an old waveform from before")
        << 11.0 << 2.0 << 14.0 << int(English) << "No valid reply for 3 s (the waveform shown is 12 s old)";
    QTest::newRow("nothing yet, counted from the start")
        << -1.0 << -1.0 << 13.0 << int(English) << "No valid reply for 3 s";
    QTest::newRow("a reply before this capture") << 4.0 << 4.0 << 11.0 << int(English) << QString();
}

void TstWaveFreshness::notice()
{
    QFETCH(double, last_valid);
    QFETCH(double, shown);
    QFETCH(double, now);
    QFETCH(int, language);
    QFETCH(QString, text);
    WaveFreshness f;
    if (last_valid >= 0 && last_valid < 10)
        f.valid_reply(last_valid);
    if (shown >= 0)
        f.waveform_shown(shown);
    f.capture_started(10.0);
    if (last_valid >= 10)
        f.valid_reply(last_valid);
    const auto notice = f.notice(now, language);
    QCOMPARE(notice.has_value(), !text.isNull());
    if (notice)
        QCOMPARE(*notice, text);
}

void TstWaveFreshness::not_capturing_says_nothing()
{
    WaveFreshness f;
    QVERIFY(!f.notice(100, English));
    f.capture_started(0);
    QVERIFY(f.notice(100, English));
    f.capture_stopped();
    QVERIFY(!f.notice(200, English));
}

QTEST_APPLESS_MAIN(TstWaveFreshness)
#include "tst_wave_freshness.moc"
