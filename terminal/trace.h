#pragma once
#include <QString>

// Free-text diagnostic lines on standard output. Nothing depends on them; setting
// SENSOR_ASSISTANT_QUIET in the environment silences them (the tests do).
void trace(const QString &line);
