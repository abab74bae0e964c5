#pragma once
// Model files written the way the program's settings class writes them, for tests
// that need a model in ./setup before the program starts.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace modelsetup {

// The editor's three sample rows: 100 and 101 read-only, 200 read-write.
inline QByteArray sample_ini()
{
    return "[General]\n"
           "col=3\n"
           "reg0name=\\x5904\\x7406\\x503c\n"
           "reg0rw=\\x53ea\\x8bfb\n"
           "reg0value=100\n"
           "reg1name=\\x5b9e\\x65f6\\x503c\n"
           "reg1rw=\\x53ea\\x8bfb\n"
           "reg1value=101\n"
           "reg2name=\\x4ece\\x673a\\x5730\\x5740\n"
           "reg2rw=\\x8bfb\\x5199\n"
           "reg2value=200\n"
           "row=3\n";
}

// Writes ./setup/__<name>__.inf with `ini` as its whole content.
inline bool write_model(const QString &name, const QByteArray &ini)
{
    if (!QDir().mkpath(QStringLiteral("setup")))
        return false;
    QFile file(QStringLiteral("setup/__%1__.inf").arg(name));
    return file.open(QIODevice::WriteOnly) && file.write(ini) == ini.size();
}

}  // namespace modelsetup
