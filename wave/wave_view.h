#pragma once
#include "wave/wave_darw.h"
#include "wave/wave_evaluation.h"

#include <QString>
#include <QVariantList>
#include <QVector>
#include <optional>

// Display logic of the waveform tab, kept apart from the widgets: the view buttons and
// paging (they set the mode that travels in the next waveform request) and the texts
// that the fields show for an echo record and an information record.

constexpr int kWaveMaxMode = 1000;          // maximised view, page 0
constexpr int kWavePositionMax = 99;        // the position indicator's highest value
constexpr int kWaveEchoRecordMinSize = 16;  // shorter echo records are ignored
constexpr int kWaveInfoRecordMinSize = 10;  // shorter information records are ignored

// View buttons: "智能" auto, "压缩" reduce, "最大化" maximised.
void wave_mode_0(WaveDarw &wave);
void wave_mode_1(WaveDarw &wave);
void wave_mode_2(WaveDarw &wave);
// Page buttons: act only in the maximised view; Next only while the shown window ends
// before the end of the record (position below 99).
void wave_backward(WaveDarw &wave, bool max_selected);
void wave_forward(WaveDarw &wave, bool max_selected, int position);

// A number as the fields show it: quartered values (time entries of families 2..4)
// always with a fraction in its shortest form (300.0, 300.25), all others whole.
QString wave_number_text(double value, bool quartered);

// Texts for one echo record. Optional parts leave their control unchanged.
struct WaveEchoTexts {
    QString flight_time;                        // "300.25us"
    QString distance;                           // "1500mm"
    QString gain;                               // "12"
    QString signal_quality;                     // "800mv"
    std::optional<QString> blind_or_side_lobe;  // "us" for subtype 1, "mv" for subtype 2, else none
    QString noise_floor;                        // "40mv"
    QString echo_count;                         // "2"
    QString start_time;                         // the whole label: caption, a blank, entry 10 and "us"
    std::optional<QString> div;                 // "[DIV: 40us 100mv]"; none without samples
    std::optional<int> position;                // 0..99; none when the record span is 0
};
WaveEchoTexts wave_echo_texts(const WaveEvaluation &evaluation, int language);
// Nothing for a record shorter than 16 entries. `family` and `subtype` are those of the
// last information reply (the ones the record was scaled with).
std::optional<WaveEchoTexts> wave_echo_texts(const QVector<double> &cal_val, int family, int subtype, int language);

// Texts for one information record.
struct WaveIdentityTexts {
    int family = 1;
    int subtype = 1;
    QString model;                         // "型号： " + model name
    QString hardware;                      // "硬件版本： " + version
    QString firmware;                      // "固件版本： " + version
    QString temperature;                   // "25.3℃"
    std::optional<QString> blind_caption;  // "盲区：" for subtype 1, "旁瓣：" for subtype 2
};
WaveIdentityTexts wave_identity_texts(const WaveIdentity &identity, int language);
// Nothing for a record shorter than 10 entries.
std::optional<WaveIdentityTexts> wave_identity_texts(const QVariantList &wave_info, int language);

// Tenths of a degree as a number, 253 -> "25.3", and as shown: "25.3℃".
QString wave_temperature_number(int tenths);
QString wave_temperature_text(int tenths);
// Caption of the blind-zone field for a subtype; nothing for other subtypes.
std::optional<QString> wave_blind_caption(int subtype, int language);
