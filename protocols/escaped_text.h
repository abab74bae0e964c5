#pragma once
#include <QByteArray>
#include <QString>

// Bytes received from the sensor shown as text (version texts, model names): printable
// ASCII as it is, a backslash doubled, tab, line feed and carriage return as "\t", "\n"
// and "\r", every other byte (zero bytes included) as "\x" and two lower-case hex digits.
QString escaped_text(const QByteArray &bytes);
