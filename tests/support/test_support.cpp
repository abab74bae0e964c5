#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdio>

namespace testsupport {

QByteArray hex(const char *spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }

namespace {
bool filter_installed = false;
QtMessageHandler forward_messages = nullptr;

void offscreen_notice_filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    if (forward_messages)
        forward_messages(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}
}  // namespace

void drop_offscreen_notices()
{
    if (filter_installed)
        return;
    filter_installed = true;
    forward_messages = qInstallMessageHandler(offscreen_notice_filter);
}

ScratchDir::ScratchDir() : previous_(QDir::currentPath())
{
    QTemporaryDir dir(QDir::tempPath() + "/sa-test-XXXXXX");
    dir.setAutoRemove(false);
    path_ = dir.path();
    QDir::setCurrent(path_);
}

ScratchDir::~ScratchDir()
{
    QDir::setCurrent(previous_);
    QDir(path_).removeRecursively();
}

}  // namespace testsupport
