/*
 * Holds the two halves of the view's logic: the controls, which set mode and page in WaveDarw, and
 * the texts made from the decoded evaluation and identity. The controls send nothing themselves;
 * wave_cmd_send picks the values up for the next waveform request. The echo and identity texts
 * come in pairs: one function takes the decoded struct, the other a raw record, which it decodes
 * first, returning nothing when that is too short.
 */
#include "wave/wave_view.h"

#include "protocols/escaped_text.h"
#include "ui/language_page.h"
#include "wave/wave_axes.h"

#include <QByteArray>
#include <cmath>

namespace {

constexpr int kPagePoints = kWavePlotWidthPoints;  // one page of the maximised view

// Page and mode change together, so that the mode always carries the offset of the page counted:
// page 2 adds 640 to kWaveMaxMode.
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

// Choosing the maximised view again returns to its first page.
void wave_mode_2(WaveDarw &wave) { set_page(wave, 0); }

void wave_backward(WaveDarw &wave, bool max_selected)
{
    if (!max_selected)
        return;
    // From page 0 it stays at page 0, so the count cannot turn negative here.
    set_page(wave, wave.wave_ctrl_cnt > 0 ? wave.wave_ctrl_cnt - 1 : 0);
}

void wave_forward(WaveDarw &wave, bool max_selected, int position)
{
    // wave_evaluation limits its position to kWavePositionMax; with the window's end that far into
    // the record, no further page is asked for.
    if (!max_selected || position >= kWavePositionMax)
        return;
    set_page(wave, wave.wave_ctrl_cnt + 1);
}

// Not quartered, 12.9 reads 12. Quartered, 12.25 stays, 12.5 turns from 12.50 into 12.5 and 12
// from 12.00 into 12.0, as only one zero is taken off.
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

// Captions the value that wave_echo_texts puts in blind_or_side_lobe; a subtype other than 1 and 2
// has neither.
std::optional<QString> wave_blind_caption(int subtype, int language)
{
    if (subtype == 1)
        return ui_text(QStringLiteral("盲区"), language);
    if (subtype == 2)
        return ui_text(QStringLiteral("旁瓣"), language);
    return std::nullopt;
}

WaveEchoTexts wave_echo_texts(const WaveEvaluation &e, int language)
{
    const auto time = [&](double v) { return wave_number_text(v, e.quartered) + QLatin1String("us"); };
    const auto plain = [](double v) { return wave_number_text(v, false); };
    WaveEchoTexts t;
    t.flight_time = time(e.flight_time_us);
    t.distance = plain(e.distance_mm) + QLatin1String("mm");
    t.gain = plain(e.gain);
    t.signal_quality = plain(e.signal_quality_mv) + QLatin1String("mv");
    if (e.blind_zone_us)
        t.blind_or_side_lobe = time(*e.blind_zone_us);
    else if (e.side_lobe_mv)
        t.blind_or_side_lobe = plain(*e.side_lobe_mv) + QLatin1String("mv");
    t.noise_floor = plain(e.noise_floor_mv) + QLatin1String("mv");
    t.echo_count = plain(e.echo_count);
    t.start_time = ui_text(QStringLiteral("起始时间"), language) + QLatin1Char(' ') + time(e.start_time_us);
    // No check for samples is needed: division_us is empty without them, and div then keeps its
    // default.
    if (e.division_us)
        t.div = QStringLiteral("[DIV: %1us %2mv]").arg(*e.division_us).arg(kWaveYDivisionMv);
    t.position = e.position_percent;
    return t;
}

std::optional<WaveEchoTexts> wave_echo_texts(const QVector<double> &cal_val, int family, int subtype, int language)
{
    const auto e = wave_evaluation(cal_val, family, subtype);
    if (!e)
        return std::nullopt;
    return wave_echo_texts(*e, language);
}

QString wave_temperature_number(int tenths) { return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10); }

// The CSV takes the bare number instead, as its key already names the unit.
QString wave_temperature_text(int tenths) { return wave_temperature_number(tenths) + QStringLiteral("℃"); }

WaveIdentityTexts wave_identity_texts(const WaveIdentity &id, int language)
{
    const auto labelled = [&](const char *key, const QByteArray &text) {
        return ui_text(QString::fromUtf8(key), language) + QLatin1Char(' ') + escaped_text(text);
    };
    WaveIdentityTexts t;
    t.family = id.family;
    t.subtype = id.subtype;
    t.model = labelled(u8"产品型号", id.model);
    t.hardware = labelled(u8"硬件版本", id.hardware);
    t.firmware = labelled(u8"固件版本", id.firmware);
    t.temperature = wave_temperature_text(id.temperature_tenths);
    t.blind_caption = wave_blind_caption(t.subtype, language);
    return t;
}

std::optional<WaveIdentityTexts> wave_identity_texts(const QVariantList &wave_info, int language)
{
    const auto id = wave_identity(wave_info);
    if (!id)
        return std::nullopt;
    return wave_identity_texts(*id, language);
}
