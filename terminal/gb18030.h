#pragma once
#include <QByteArray>
#include <QString>

// The serial assistant's text encoding: typed text goes out as GB18030, received bytes
// are read as GB18030 with every undecodable byte dropped.
QByteArray gb18030_encode(const QString &text);
QString gb18030_decode(const QByteArray &bytes);
