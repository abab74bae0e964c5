#pragma once
// Measurement frames as a sensor sends them, written out independently of the program's
// own codecs, for the tests that feed them.
#include <QByteArray>
#include <cstdint>

namespace testframes {

// FF, reading (big-endian), byte sum.
inline QByteArray one_channel_frame(int reading)
{
    QByteArray f;
    f.append(char(0xFF));
    f.append(char(reading >> 8));
    f.append(char(reading & 0xFF));
    f.append(char(0xFF + (reading >> 8) + (reading & 0xFF)));
    return f;
}

// FF, channel readings first, first + 1, first + 2, first + 3, byte sum.
inline QByteArray four_channel_frame(int first)
{
    QByteArray f(1, char(0xFF));
    for (int ch = 0; ch < 4; ++ch) {
        f.append(char((first + ch) >> 8));
        f.append(char((first + ch) & 0xFF));
    }
    int sum = 0;
    for (const char c : f)
        sum += uint8_t(c);
    f.append(char(sum));
    return f;
}

}  // namespace testframes
