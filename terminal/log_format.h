#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

// Text forms of the traffic log: stamps, byte texts and capture file names.

// "[hhh.mm.ss.mmm] DIR: " for an event `time` seconds on the link clock, relative to
// the log time reference. The hour field has at least three digits and widens as needed.
QString log_stamp(double time, double reference, const QString &direction);

// Each byte as two upper-case hexadecimal digits followed by one space: "01 03 00 64 ".
QString hex_text(const QByteArray &bytes);

// A log box shows at most this many bytes of one frame, then a marker with the full
// count; hex text of a frame at the 64 KiB cap is too long for a text view to lay out.
constexpr int kShownFrameBytes = 256;

// "./save/<prefix>_YYYYMMDDhhmmss.txt" for the moment a capture box was ticked.
QString capture_file_name(const QString &prefix, const QDateTime &when);
