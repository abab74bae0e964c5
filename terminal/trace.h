#pragma once
#include <QString>

// Free-text diagnostic lines on standard output. Nothing depends on them; setting
// SENSOR_ASSISTANT_QUIET in the environment silences them (the tests do).
void trace(const QString &line);

// Whether trace() prints: a line built for every frame is built only when it does.
bool tracing();

// Silences them for the rest of the process: the command line keeps standard output
// for its results.
void silence_trace();
