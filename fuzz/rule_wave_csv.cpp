// The waveform CSV of the window's export and of `sensor-cli wave`: read back by a strict
// CSV reader it gives each key once, the sensor's texts as the window shows them, and one
// row per sample with its time.
#include "fuzz/rules.h"
#include "protocols/escaped_text.h"
#include "wave/wave_csv.h"
#include "wave/wave_darw.h"
#include "wave/wave_evaluation.h"
#include "wave/wave_view.h"

#include <QMap>
#include <QStringList>

namespace {

// Records of RFC 4180 CSV with LF line ends. Nothing when the text is no such CSV: a quote
// inside an unquoted field, text after a closing quote, a quoted field never closed.
std::optional<QVector<QStringList>> read_csv(const QString &text)
{
    QVector<QStringList> records;
    QStringList fields;
    QString field;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        if (text[i] == QLatin1Char('"') && field.isEmpty()) {
            for (++i;; ++i) {
                if (i >= n)
                    return std::nullopt;
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i];
            }
            if (i < n && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('\n'))
                return std::nullopt;
            continue;
        }
        if (text[i] == QLatin1Char(',') || text[i] == QLatin1Char('\n')) {
            fields << field;
            field.clear();
            if (text[i] == QLatin1Char('\n')) {
                records << fields;
                fields.clear();
            }
            ++i;
            continue;
        }
        if (text[i] == QLatin1Char('"'))
            return std::nullopt;
        field += text[i++];
    }
    if (!field.isEmpty() || !fields.isEmpty())
        return std::nullopt;  // the last line ends with a line feed
    return records;
}

// A text field of the sensor's as the window shows it: zero padding dropped, the rest escaped.
QString shown(QByteArray bytes)
{
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return escaped_text(bytes);
}

QVector<double> echo_record(FuzzInput &in, int family, int subtype)
{
    // Entries as the decoder leaves them: 16-bit fields, time entries scaled by family.
    const auto scaled = [family](double v) { return family == 1 ? v * 4 : wave_family_quartered(family) ? v / 4 : v; };
    QVector<double> record;
    for (int i = 0; i < wave_entry::record_size; ++i)
        record << in.u16();
    record[wave_entry::sample_count] = in.byte() % 64;
    for (const int e : {2, 9, 10, 11, 12, 13})
        record[e] = scaled(record[e]);
    if (subtype == 1)
        record[wave_entry::blind_or_side_lobe] = scaled(record[wave_entry::blind_or_side_lobe]);
    return record;
}

}  // namespace

void wave_csv_rule(FuzzInput &in)
{
    const uint8_t how = in.byte();
    WaveCapture capture;
    const int family = in.byte() % 8;
    const int subtype = in.byte() % 4;
    if (how & 1) {
        // An information record as the decoder leaves it, of any length the display may be given.
        const int entries = in.byte() % (wave_info_entry::record_size + 2);
        QVariantList info;
        info << in.take(16) << family << subtype << in.take(in.byte() % 24) << in.take(in.byte() % 32)
             << in.take(in.byte() % 16);
        while (info.size() < entries)
            info << int(in.u16());
        info = info.mid(0, entries);
        capture.identity = wave_identity(info);
        FUZZ_CHECK(capture.identity.has_value() == (entries >= kWaveInfoRecordMinSize));
    }
    if (how & 2) {
        capture.evaluation = wave_evaluation(echo_record(in, family, subtype), family, subtype);
        FUZZ_CHECK(capture.evaluation.has_value());
    }
    for (int n = capture.evaluation ? capture.evaluation->samples : in.byte() % 64; n > 0; --n)
        capture.samples << in.byte();
    static const char *const kViews[] = {"", "auto", "compressed", "max page 3"};
    capture.view = QLatin1String(kViews[(how >> 2) & 3]);

    const auto records = read_csv(wave_csv(capture));
    FUZZ_CHECK(records.has_value());
    QMap<QString, QString> keys;
    int at = 0;
    for (; at < records->size() && !(*records)[at].join(QString()).isEmpty(); ++at) {
        const QStringList &r = (*records)[at];
        FUZZ_CHECK(r.size() == 2 && !keys.contains(r[0]));
        keys.insert(r[0], r[1]);
    }
    if (capture.identity) {
        FUZZ_CHECK(keys.value(QStringLiteral("model")) == shown(capture.identity->model));
        FUZZ_CHECK(keys.value(QStringLiteral("firmware")) == shown(capture.identity->firmware));
        FUZZ_CHECK(keys.value(QStringLiteral("hardware")) == shown(capture.identity->hardware));
    }
    FUZZ_CHECK(capture.view.isEmpty() ? !keys.contains(QStringLiteral("view"))
                                      : keys.value(QStringLiteral("view")) == capture.view);
    FUZZ_CHECK(keys.value(QStringLiteral("samples")) == QString::number(capture.samples.size()));
    FUZZ_CHECK(at + 2 + capture.samples.size() == records->size());
    FUZZ_CHECK((*records)[at + 1] == QStringList({"index", "value", "time_us"}));
    for (int i = 0; i < capture.samples.size(); ++i) {
        const QStringList &row = (*records)[at + 2 + i];
        FUZZ_CHECK(row.size() == 3 && row[0] == QString::number(i) && row[1] == QString::number(capture.samples[i]));
        FUZZ_CHECK(row[2].isEmpty() == !capture.evaluation);
    }
}
