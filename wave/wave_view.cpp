#include "wave/wave_view.h"

#include "protocols/escaped_text.h"
#include "ui/language_page.h"

#include <QByteArray>
#include <cmath>

namespace {

constexpr int kPagePoints = 320;     // one page of the maximised view
constexpr int kDivisionPoints = 20;  // samples per horizontal division of the plot

void set_page(WaveDarw &wave, int page)
{
    wave.wave_ctrl_cnt = page;
    wave.wave_mode = kWaveMaxMode + page * kPagePoints;
}

// The whole part of a value, as the scale label and the indicator take it.
qint64 whole(double value) { return qint64(std::trunc(value)); }

}  // namespace

void wave_mode_0(WaveDarw &wave)
{
    wave.wave_mode = 0;
    wave.wave_ctrl_cnt = 0;
}

void wave_mode_1(WaveDarw &wave)
{
    wave.wave_mode = 1;
    wave.wave_ctrl_cnt = 0;
}

void wave_mode_2(WaveDarw &wave) { set_page(wave, 0); }

void wave_backward(WaveDarw &wave, bool max_selected)
{
    if (!max_selected)
        return;
    set_page(wave, wave.wave_ctrl_cnt > 0 ? wave.wave_ctrl_cnt - 1 : 0);
}

void wave_forward(WaveDarw &wave, bool max_selected, int position)
{
    if (!max_selected || position >= kWavePositionMax)
        return;
    set_page(wave, wave.wave_ctrl_cnt + 1);
}

QString wave_number_text(double value, bool quartered)
{
    if (!quartered)
        return QString::number(whole(value));
    // Quarters need at most two decimals; drop trailing zeros but keep one.
    QString text = QString::number(value, 'f', 2);
    if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

std::optional<QString> wave_blind_caption(int subtype, int language)
{
    if (subtype == 1)
        return ui_text(QStringLiteral("盲区"), language);
    if (subtype == 2)
        return ui_text(QStringLiteral("旁瓣"), language);
    return std::nullopt;
}

std::optional<WaveEchoTexts> wave_echo_texts(const QVector<double> &cal_val, int family, int subtype, int language)
{
    if (cal_val.size() < kWaveEchoRecordMinSize)
        return std::nullopt;
    using namespace wave_entry;
    const bool quarters = wave_family_quartered(family);
    const auto time = [&](int entry) { return wave_number_text(cal_val[entry], quarters) + QLatin1String("us"); };
    const auto plain = [&](int entry) { return wave_number_text(cal_val[entry], false); };
    WaveEchoTexts t;
    t.flight_time = time(flight_time);
    t.distance = plain(distance) + QLatin1String("mm");
    t.gain = plain(gain);
    t.signal_quality = plain(signal_quality) + QLatin1String("mv");
    if (subtype == 1)
        t.blind_or_side_lobe = time(blind_or_side_lobe);
    else if (subtype == 2)
        t.blind_or_side_lobe = plain(blind_or_side_lobe) + QLatin1String("mv");
    t.noise_floor = plain(noise_floor) + QLatin1String("mv");
    t.echo_count = plain(echo_count);
    t.start_time = ui_text(QStringLiteral("起始时间"), language) + QLatin1Char(' ') + time(window_start);
    // A 16-entry record has no sample count: like a record without samples, it leaves the label.
    const double samples = cal_val.size() > sample_count ? cal_val[sample_count] : 0;
    if (samples != 0) {
        const double per_division = (cal_val[window_end] - cal_val[window_start]) / samples * kDivisionPoints;
        t.div = QStringLiteral("[DIV: %1us 100mv]").arg(whole(per_division));
    }
    if (cal_val[record_span] != 0) {
        const qint64 percent = whole(cal_val[window_end] / cal_val[record_span] * 100);
        t.position = int(qBound<qint64>(0, percent, kWavePositionMax));
    }
    return t;
}

QString wave_temperature_text(int tenths)
{
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10) + QStringLiteral("℃");
}

std::optional<WaveIdentityTexts> wave_identity_texts(const QVariantList &wave_info, int language)
{
    if (wave_info.size() < kWaveInfoRecordMinSize)
        return std::nullopt;
    using namespace wave_info_entry;
    const auto labelled = [&](const char *key, int entry) {
        return ui_text(QString::fromUtf8(key), language) + QLatin1Char(' ')
            + escaped_text(wave_info[entry].toByteArray());
    };
    WaveIdentityTexts t;
    t.family = wave_info[family].toInt();
    t.subtype = wave_info[subtype].toInt();
    t.model = labelled(u8"产品型号", model);
    t.hardware = labelled(u8"硬件版本", hardware);
    t.firmware = labelled(u8"固件版本", firmware);
    t.temperature = wave_temperature_text(wave_info[temperature].toInt());
    t.blind_caption = wave_blind_caption(t.subtype, language);
    return t;
}
