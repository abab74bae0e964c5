#include "terminal/trace.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>

void trace(const QString &line)
{
    static const bool quiet = std::getenv("SENSOR_ASSISTANT_QUIET") != nullptr;
    if (quiet)
        return;
    const QByteArray text = line.toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
