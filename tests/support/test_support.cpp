#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>

namespace testsupport {

QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

ScratchDir::ScratchDir()
    : previous_(QDir::currentPath())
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
