// The waveform CSV that the window's export and sensor-cli share: every key from the
// numbers of the two records, and the sample rows with their times.
#include <QtTest>

#include "wave/wave_csv.h"
#include "wave/wave_darw.h"

namespace {

// Builds the eleven entries that wave_identity() reads by position: family at 1, subtype at 2,
// model, firmware and hardware at 3 to 5, temperature at 8. The texts keep their zero padding,
// because removing it is part of what the tests check.
QVariantList info(int family, int subtype)
{
    return {QByteArray(16, '\0'),
            family,
            subtype,
            QByteArray("KS-US40") + QByteArray(9, '\0'),
            QByteArray("FW, \"2\"") + QByteArray(17, '\0'),
            QByteArray("HW V1.0\0", 8),
            0,
            0,
            253,
            0,
            0};
}

// Entries already scaled as the decoder leaves them (family 2: quarters).
QVector<double> record(int samples, double span)
{
    QVector<double> r(17, 0.0);
    r[1] = 1500;
    r[2] = 300.25;
    r[3] = 12;
    r[4] = 800;
    r[5] = 250.5;
    r[6] = 40;
    r[7] = 2;
    // The position is entry 11 over entry 9: 740 of a span of 1600 is 46.25 %, written as 46.
    r[9] = span;
    r[10] = 100;
    r[11] = 740;
    r[16] = samples;
    return r;
}

// Reads the key block, which ends at the first blank line. Cutting at the first comma leaves later
// commas in the value, so the quoted firmware survives whole. A repeated key would keep its last
// value.
QMap<QString, QString> keys_of(const QString &csv)
{
    QMap<QString, QString> keys;
    for (const QString &line : csv.section(QStringLiteral("\n\n"), 0, 0).split(QLatin1Char('\n')))
        keys.insert(line.section(QLatin1Char(','), 0, 0), line.section(QLatin1Char(','), 1));
    return keys;
}

WaveCapture capture(int family, int subtype, int samples, double span)
{
    WaveCapture c;
    c.identity = wave_identity(info(family, subtype));
    c.evaluation = wave_evaluation(record(samples, span), family, subtype);
    // The length must match entry 16 of the record, which the same argument fills; 0 gives an
    // empty vector.
    c.samples = QVector<double>(samples, 7.0);
    c.view = QStringLiteral("max page 2");
    return c;
}

}  // namespace

class TstWaveCsv : public QObject {
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
    void sample_rows();
    void without_records();
};

void TstWaveCsv::keys_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("subtype");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("span");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");  // null: the key is absent
    // A null QString marks a key that must be missing, which differs from a key with an empty
    // value.
    const auto row = [](const char *name, int family, int subtype, int samples, double span, const char *key,
                        const QString &value) {
        QTest::newRow(name) << family << subtype << samples << span << QString::fromLatin1(key) << value;
    };
    row("family", 2, 1, 320, 1600, "family", "2");
    row("subtype", 2, 1, 320, 1600, "subtype", "1");
    row("model without padding", 2, 1, 320, 1600, "model", "KS-US40");
    row("firmware quoted", 2, 1, 320, 1600, "firmware", "\"FW, \"\"2\"\"\"");
    row("hardware", 2, 1, 320, 1600, "hardware", "HW V1.0");
    row("temperature", 2, 1, 320, 1600, "temperature_c", "25.3");
    row("distance", 2, 1, 320, 1600, "distance_mm", "1500");
    row("flight time in quarters", 2, 1, 320, 1600, "flight_time_us", "300.25");
    row("flight time whole", 7, 1, 320, 1600, "flight_time_us", "300");
    row("gain", 2, 1, 320, 1600, "gain", "12");
    row("signal quality", 2, 1, 320, 1600, "signal_quality_mv", "800");
    row("blind zone, subtype 1", 2, 1, 320, 1600, "blind_zone_us", "250.5");
    row("no side lobe, subtype 1", 2, 1, 320, 1600, "side_lobe_mv", QString());
    // Entry 5 feeds two keys: subtype 1 writes 250.5 as the blind zone, subtype 2 writes it whole
    // as the side lobe, and subtype 3 writes neither.
    row("side lobe, subtype 2", 2, 2, 320, 1600, "side_lobe_mv", "250");
    row("no blind zone, subtype 2", 2, 2, 320, 1600, "blind_zone_us", QString());
    row("neither, subtype 3", 2, 3, 320, 1600, "blind_zone_us", QString());
    row("noise floor", 2, 1, 320, 1600, "noise_floor_mv", "40");
    row("echo count", 2, 1, 320, 1600, "echo_count", "2");
    row("start time", 2, 1, 320, 1600, "start_time_us", "100.0");
    // A division is 20 samples wide: (740 - 100) / 320 is 2 us a sample, so 40 us.
    row("division", 2, 1, 320, 1600, "division_us", "40");
    row("division in mV", 2, 1, 320, 1600, "division_mv", "100");
    row("no division without samples", 2, 1, 0, 1600, "division_us", QString());
    row("position", 2, 1, 320, 1600, "position_percent", "46");
    // 740 of 700 would be above 100 %, so the cap applies.
    row("position held at 99", 2, 1, 320, 700, "position_percent", "99");
    row("no position for a span of 0", 2, 1, 320, 0, "position_percent", QString());
    row("view", 2, 1, 320, 1600, "view", "max page 2");
    row("samples", 2, 1, 320, 1600, "samples", "320");
}

void TstWaveCsv::keys()
{
    QFETCH(int, family);
    QFETCH(int, subtype);
    QFETCH(int, samples);
    QFETCH(double, span);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QMap<QString, QString> keys = keys_of(wave_csv(capture(family, subtype, samples, span)));
    // Presence is compared first, since value() on a missing key returns an empty string that
    // could pass for a real one.
    QCOMPARE(keys.contains(key), !value.isNull());
    if (!value.isNull())
        QCOMPARE(keys.value(key), value);
}

void TstWaveCsv::sample_rows()
{
    WaveCapture c = capture(2, 1, 320, 1600);
    c.samples[1] = 42;
    // The text after the blank line is the sample table. The final newline leaves an empty piece,
    // which is skipped, so the header and 320 samples make 321 rows.
    const QStringList rows =
        wave_csv(c).section(QStringLiteral("\n\n"), 1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 321);
    QCOMPARE(rows[0], QStringLiteral("index,value,time_us"));
    // 320 samples over 100 ... 740 us: one each 2 us.
    QCOMPARE(rows[1], QStringLiteral("0,7,100"));
    QCOMPARE(rows[2], QStringLiteral("1,42,102"));
    // The last time is 100 + 319 * 2 = 738: the window end of 740 is where a further sample would
    // start.
    QCOMPARE(rows[320], QStringLiteral("319,7,738"));
}

void TstWaveCsv::without_records()
{
    // With neither record there is no window to derive times from, so the time column stays empty
    // but keeps its comma, and the sample count is the one key left.
    WaveCapture c;
    c.samples = {5, 6};
    QCOMPARE(wave_csv(c), QStringLiteral("samples,2\n\nindex,value,time_us\n0,5,\n1,6,\n"));
}

QTEST_APPLESS_MAIN(TstWaveCsv)
#include "tst_wave_csv.moc"
