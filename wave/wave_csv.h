#pragma once
#include "wave/wave_evaluation.h"

#include <QString>
#include <QVector>
#include <optional>

// One waveform as a capture keeps it: what the sensor said about itself and the echo,
// the samples, and the view they were asked in.
struct WaveCapture {
    std::optional<WaveIdentity> identity;
    std::optional<WaveEvaluation> evaluation;
    QVector<double> samples;
    QString view;  // "auto", "compressed", "max page N"; empty when not known
};

// The CSV of a capture, the same from the window's export and from sensor-cli: key,value
// lines (what is known; units in the keys), a blank line, then "index,value,time_us" per
// sample. The time column is empty without an evaluation.
QString wave_csv(const WaveCapture &capture);

// Sample i's time within the returned window, in microseconds.
double wave_sample_time_us(const WaveEvaluation &evaluation, int index);
