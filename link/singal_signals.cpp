#include "link/singal_signals.h"

#include <QMetaType>

SingalBoxSignals::SingalBoxSignals(QObject *parent) : QObject(parent)
{
    // Needed for queued delivery from the link thread.
    qRegisterMetaType<QVector<double>>("QVector<double>");
}
