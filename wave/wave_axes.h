#pragma once

// The waveform plot's fixed axes, for every renderer (the window's plot and the PNG of
// sensor-cli): a page of sample points across, the height sent with every waveform
// request up, a tick at every division.
constexpr int kWavePlotWidthPoints = 320;
constexpr int kWavePlotHeightUnits = 150;
constexpr int kWaveXDivisionPoints = 20;  // samples per horizontal division
constexpr int kWaveYDivisionUnits = 10;   // sample units per vertical division
constexpr int kWaveYDivisionMv = 100;     // one vertical division in millivolts
