// Display logic of the waveform tab: the view buttons and paging that set the mode of
// the next waveform request, and the texts of the evaluation fields.
#include <QtTest>

#include "wave/wave_darw.h"
#include "wave/wave_view.h"

namespace {

// An echo record with the window start..end, the record span and n samples; the other
// entries hold distinct values so that a mix-up shows.
QVector<double> record(double start, double end, double span, double n)
{
    QVector<double> r(17, 0.0);
    r[1] = 1500;
    r[2] = 300.25;
    r[3] = 12;
    r[4] = 800;
    r[5] = 250.5;
    r[6] = 40;
    r[7] = 2;
    // The window entries drive the derived texts: end over span gives the position, and end minus
    // start over the sample count gives the time per sample.
    r[9] = span;
    r[10] = start;
    r[11] = end;
    r[16] = n;
    return r;
}

}  // namespace

// Paging state lives in the WaveDarw that each test creates, so the tests do not depend on the
// order they run in.
class TstWaveView : public QObject {
    Q_OBJECT
private slots:
    void view_buttons_data();
    void view_buttons();
    void max_then_next_three_times();
    void back_at_page_zero_keeps_1000();
    void next_stops_at_the_end_of_the_record();
    void auto_after_paging_resets_the_page();
    void paging_ignored_outside_max_data();
    void paging_ignored_outside_max();
    void number_texts_data();
    void number_texts();
    void echo_texts_quartered();
    void echo_texts_whole();
    void blind_field_by_subtype_data();
    void blind_field_by_subtype();
    void div_label_data();
    void div_label();
    void position_data();
    void position();
    void short_records_ignored();
    void identity_captions_data();
    void identity_captions();
};

void TstWaveView::view_buttons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("mode");
    QTest::newRow("Auto") << 0 << 0;
    QTest::newRow("Reduce") << 1 << 1;
    QTest::newRow("MAX") << 2 << 1000;
}

void TstWaveView::view_buttons()
{
    QFETCH(int, button);
    QFETCH(int, mode);
    WaveDarw wave;
    // Starts from page 2 of the MAX view, 1000 + 2 * 320 = 1640, so a button that forgets to clear
    // the mode or the page count is caught.
    wave.wave_mode = 1640;
    wave.wave_ctrl_cnt = 2;
    // The order must follow the button numbers of the data rows, which index this array.
    void (*const handlers[])(WaveDarw &) = {wave_mode_0, wave_mode_1, wave_mode_2};
    handlers[button](wave);
    QCOMPARE(wave.wave_mode, mode);
    QCOMPARE(wave.wave_ctrl_cnt, 0);
}

void TstWaveView::max_then_next_three_times()
{
    WaveDarw wave;
    wave_mode_2(wave);
    // The mode of a page is 1000 + page * 320, one request width further each time.
    const int modes[] = {1320, 1640, 1960};
    for (const int expected : modes) {
        // The flag says that the MAX view is on, and 50 is the position in percent, well below the
        // 99 that stops paging.
        wave_forward(wave, true, 50);
        QCOMPARE(wave.wave_mode, expected);
    }
    QCOMPARE(wave.wave_ctrl_cnt, 3);
    // Follows the mode into the request: 1960 is 0x07A8 at bytes 11 and 12.
    QCOMPARE(WaveDarw::getwave_cmd(wave.wave_mode, wave.wave_num).mid(11, 2), QByteArray::fromHex("07A8"));
    wave_backward(wave, true);
    QCOMPARE(wave.wave_mode, 1640);
    QCOMPARE(wave.wave_ctrl_cnt, 2);
}

void TstWaveView::back_at_page_zero_keeps_1000()
{
    WaveDarw wave;
    wave_mode_2(wave);
    // Going back from page 0 must do nothing. A step down would give 680, which is below the range
    // of the MAX view.
    wave_backward(wave, true);
    QCOMPARE(wave.wave_mode, 1000);
    QCOMPARE(wave.wave_ctrl_cnt, 0);
}

void TstWaveView::next_stops_at_the_end_of_the_record()
{
    WaveDarw wave;
    wave_mode_2(wave);
    wave_forward(wave, true, 98);
    QCOMPARE(wave.wave_mode, 1320);
    // The position text is held at 99 at the end of the record, so 99 means there is no further
    // page. 98 still allows one, which is why the page count ends at 1.
    wave_forward(wave, true, 99);
    QCOMPARE(wave.wave_mode, 1320);
    QCOMPARE(wave.wave_ctrl_cnt, 1);
}

void TstWaveView::auto_after_paging_resets_the_page()
{
    WaveDarw wave;
    wave_mode_2(wave);
    wave_forward(wave, true, 10);
    wave_forward(wave, true, 20);
    wave_mode_0(wave);
    QCOMPARE(wave.wave_mode, 0);
    QCOMPARE(wave.wave_ctrl_cnt, 0);
    wave_mode_2(wave);
    QCOMPARE(wave.wave_mode, 1000);
    // Shows that the count really restarted: had the two earlier pages been kept, this step would
    // lead to page 3 and 1960 instead of 1320.
    wave_forward(wave, true, 10);
    QCOMPARE(wave.wave_mode, 1320);
}

void TstWaveView::paging_ignored_outside_max_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("Auto") << 0;
    QTest::newRow("Reduce") << 1;
}

void TstWaveView::paging_ignored_outside_max()
{
    QFETCH(int, button);
    WaveDarw wave;
    (button == 0 ? wave_mode_0 : wave_mode_1)(wave);
    // Position 0 leaves plenty of record ahead, so it is the false flag that blocks the step.
    wave_forward(wave, false, 0);
    wave_forward(wave, false, 0);
    wave_backward(wave, false);
    // Works as the expected mode because Auto is mode 0 and Reduce is mode 1, the same as their
    // button numbers.
    QCOMPARE(wave.wave_mode, button);
    QCOMPARE(wave.wave_ctrl_cnt, 0);
}

void TstWaveView::number_texts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("quartered");
    QTest::addColumn<QString>("text");
    // Quartered values keep at least one decimal and as many as they need, so 300 becomes 300.0
    // while 300.25 keeps two. Whole values have no decimal point.
    QTest::newRow("quarter .0") << 300.0 << true << "300.0";
    QTest::newRow("quarter .25") << 300.25 << true << "300.25";
    QTest::newRow("quarter .5") << 300.5 << true << "300.5";
    QTest::newRow("quarter .75") << 0.75 << true << "0.75";
    QTest::newRow("quarter zero") << 0.0 << true << "0.0";
    QTest::newRow("whole") << 4804.0 << false << "4804";
    QTest::newRow("whole zero") << 0.0 << false << "0";
    QTest::newRow("whole big") << 65535.0 << false << "65535";
}

void TstWaveView::number_texts()
{
    QFETCH(double, value);
    QFETCH(bool, quartered);
    QFETCH(QString, text);
    QCOMPARE(wave_number_text(value, quartered), text);
}

void TstWaveView::echo_texts_quartered()
{
    // Family 2 selects the quartered number format and subtype 1 makes entry 5 a blind zone in us.
    // The last argument is the language, 1 for English and 0 for Chinese.
    const auto t = wave_echo_texts(record(100, 740, 1280, 320), 2, 1, 1);
    QVERIFY(t);
    QCOMPARE(t->flight_time, QStringLiteral("300.25us"));
    QCOMPARE(t->distance, QStringLiteral("1500mm"));
    QCOMPARE(t->gain, QStringLiteral("12"));
    QCOMPARE(t->signal_quality, QStringLiteral("800mv"));
    QCOMPARE(t->blind_or_side_lobe, QStringLiteral("250.5us"));
    QCOMPARE(t->noise_floor, QStringLiteral("40mv"));
    QCOMPARE(t->echo_count, QStringLiteral("2"));
    QCOMPARE(t->start_time, QStringLiteral("Starting time: 100.0us"));
    QCOMPARE(wave_echo_texts(record(100, 740, 1280, 320), 2, 1, 0)->start_time, QStringLiteral("起始时间： 100.0us"));
}

void TstWaveView::echo_texts_whole()
{
    // The window of 2560 us over 320 samples is 8 us a sample, and 20 samples make the division of
    // 160 us.
    QVector<double> r = record(400, 2960, 5120, 320);
    r[2] = 4804;
    r[5] = 1000;
    const auto t = wave_echo_texts(r, 1, 1, 1);
    QVERIFY(t);
    QCOMPARE(t->flight_time, QStringLiteral("4804us"));
    QCOMPARE(t->blind_or_side_lobe, QStringLiteral("1000us"));
    QCOMPARE(t->start_time, QStringLiteral("Starting time: 400us"));
    QCOMPARE(t->div, QStringLiteral("[DIV: 160us 100mv]"));
}

void TstWaveView::blind_field_by_subtype_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("subtype");
    QTest::addColumn<double>("raw");
    QTest::addColumn<QString>("text");  // empty: the field is left alone
    // The subtype decides the unit as well as the meaning: 1 gives a time in us, 2 a voltage in
    // mv. The voltage is written whole even for family 3, whose times are in quarters.
    QTest::newRow("blind zone, quarters") << 3 << 1 << 75.25 << "75.25us";
    QTest::newRow("side lobe, family 3") << 3 << 2 << 301.0 << "301mv";
    QTest::newRow("side lobe, family 1") << 1 << 2 << 301.0 << "301mv";
    QTest::newRow("subtype 0") << 2 << 0 << 301.0 << "";
    QTest::newRow("subtype 5") << 2 << 5 << 301.0 << "";
}

void TstWaveView::blind_field_by_subtype()
{
    QFETCH(int, family);
    QFETCH(int, subtype);
    QFETCH(double, raw);
    QFETCH(QString, text);
    QVector<double> r = record(0, 640, 1280, 320);
    r[5] = raw;
    const auto t = wave_echo_texts(r, family, subtype, 0);
    QVERIFY(t);
    // The optional is checked before it is read, since other subtypes leave it unset and the field
    // on screen then keeps what it had.
    QCOMPARE(t->blind_or_side_lobe.has_value(), !text.isEmpty());
    if (!text.isEmpty())
        QCOMPARE(*t->blind_or_side_lobe, text);
}

void TstWaveView::div_label_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<double>("n");
    QTest::addColumn<QString>("div");  // empty: the label is left alone
    QTest::newRow("100..740 us, 320 samples") << 100.0 << 740.0 << 320.0 << "[DIV: 40us 100mv]";
    // 1000.25 / 320 * 20 is about 62.52, and the fraction is dropped; rounding would give 63.
    QTest::newRow("whole part") << 0.0 << 1000.25 << 320.0 << "[DIV: 62us 100mv]";
    QTest::newRow("one sample") << 0.0 << 10.0 << 1.0 << "[DIV: 200us 100mv]";
    // A count of 0 would mean dividing by zero, so no label is produced.
    QTest::newRow("no samples") << 100.0 << 740.0 << 0.0 << "";
}

void TstWaveView::div_label()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(double, n);
    QFETCH(QString, div);
    const auto t = wave_echo_texts(record(start, end, 5000, n), 2, 1, 0);
    QVERIFY(t);
    QCOMPARE(t->div.has_value(), !div.isEmpty());
    if (!div.isEmpty())
        QCOMPARE(*t->div, div);
}

void TstWaveView::position_data()
{
    QTest::addColumn<double>("end");
    QTest::addColumn<double>("span");
    QTest::addColumn<int>("position");  // -1: the indicator is left alone
    QTest::newRow("quarter") << 320.0 << 1280.0 << 25;
    QTest::newRow("whole part") << 999.0 << 1000.0 << 99;
    // 98.999 % must become 98: rounding up to 99 would stop paging before the end of the record.
    QTest::newRow("just below 99") << 989.99 << 1000.0 << 98;
    QTest::newRow("cut down") << 337.0 << 1000.0 << 33;
    // 100 % and 150 % both give 99, the value at which wave_forward() refuses to go on.
    QTest::newRow("end of record held at 99") << 1000.0 << 1000.0 << 99;
    QTest::newRow("beyond the record held at 99") << 1500.0 << 1000.0 << 99;
    // A span of 0 gives no ratio to show, so the position stays unset instead of becoming 0.
    QTest::newRow("span 0") << 320.0 << 0.0 << -1;
}

void TstWaveView::position()
{
    QFETCH(double, end);
    QFETCH(double, span);
    QFETCH(int, position);
    const auto t = wave_echo_texts(record(0, end, span, 320), 2, 1, 0);
    QVERIFY(t);
    QCOMPARE(t->position.has_value(), position >= 0);
    if (position >= 0)
        QCOMPARE(*t->position, position);
}

void TstWaveView::short_records_ignored()
{
    // Fifteen entries are one short of the least that is accepted, and an empty record is refused
    // as well.
    QVERIFY(!wave_echo_texts(QVector<double>(15, 1.0), 2, 1, 0));
    QVERIFY(!wave_echo_texts({}, 2, 1, 0));
    // Sixteen entries are enough for the fields; without a sample count the label stays.
    const auto sixteen = wave_echo_texts(record(100, 740, 1280, 320).mid(0, 16), 2, 1, 0);
    QVERIFY(sixteen);
    QVERIFY(!sixteen->div);
    // 740 / 1280 is 57.8 %, cut to 57. The position needs entries 9 and 11, so losing the sample
    // count at 16 does not affect it.
    QCOMPARE(sixteen->position, 57);

    // Nine entries are refused and ten accepted, although the decoder delivers eleven: the texts
    // do not need the last one.
    QVariantList info;
    for (int i = 0; i < 9; ++i)
        info.append(QByteArray("x"));
    QVERIFY(!wave_identity_texts(info, 0));
    info.append(250);
    QVERIFY(wave_identity_texts(info, 0));
}

void TstWaveView::identity_captions_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("subtype");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("caption");  // empty: the caption is left alone
    // Control bytes and backslashes are shown escaped: the model bytes K, backslash, 1, tab appear
    // as K, two backslashes, 1 and a backslash with t. Doubling the backslash keeps a real one
    // apart from an escape.
    QTest::newRow("Chinese, blind zone") << 0 << 1 << "型号： K\\\\1\\t"
                                         << "固件版本： V1.0\\n"
                                         << "盲区：";
    QTest::newRow("English, side lobe") << 1 << 2 << "Model: K\\\\1\\t"
                                        << "SW Ver: V1.0\\n"
                                        << "sidelobe:";
    QTest::newRow("English, other subtype") << 1 << 4 << "Model: K\\\\1\\t"
                                            << "SW Ver: V1.0\\n"
                                            << "";
}

void TstWaveView::identity_captions()
{
    QFETCH(int, language);
    QFETCH(int, subtype);
    QFETCH(QString, model);
    QFETCH(QString, firmware);
    QFETCH(QString, caption);
    // The entry order is the one wave_verify() delivers. The texts here are shorter than the real
    // fields, so no zero padding appears in the expected strings.
    const QVariantList info = {QByteArray(16, '\0'),
                               2,
                               subtype,
                               QByteArray("K\\1\t"),
                               QByteArray("V1.0\n"),
                               QByteArray("H\xff"),
                               0,
                               0,
                               253,
                               0,
                               0};
    const auto t = wave_identity_texts(info, language);
    QVERIFY(t);
    QCOMPARE(t->family, 2);
    QCOMPARE(t->subtype, subtype);
    QCOMPARE(t->model, model);
    QCOMPARE(t->firmware, firmware);
    // The byte 0xFF is not ASCII and must show as \xff rather than as a decoded character.
    QCOMPARE(t->hardware,
             (language == 0 ? QStringLiteral("硬件版本： ") : QStringLiteral("HW Ver: ")) + QStringLiteral("H\\xff"));
    QCOMPARE(t->temperature, QStringLiteral("25.3℃"));
    // Subtypes 1 and 2 have a caption of their own; for subtype 4 the optional stays unset so that
    // the present caption is kept.
    QCOMPARE(t->blind_caption.has_value(), !caption.isEmpty());
    if (!caption.isEmpty())
        QCOMPARE(*t->blind_caption, caption);
}

QTEST_APPLESS_MAIN(TstWaveView)
#include "tst_wave_view.moc"
