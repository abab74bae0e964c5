/*
 * Helpers that change process-wide state for a test: the Qt message handler, the working directory
 * and the settings file in it. write_form_settings() uses a relative path, so a ScratchDir must
 * already be alive for config.ini to land in the temporary folder and be removed with it.
 */
#include "test_support.h"

#include <QDir>
#include <QFile>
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
    // A second install would hand back this filter as the previous handler, and forwarding would
    // then call itself without end.
    if (filter_installed)
        return;
    filter_installed = true;
    forward_messages = qInstallMessageHandler(offscreen_notice_filter);
}

ScratchDir::ScratchDir() : previous_(QDir::currentPath())
{
    QTemporaryDir dir(QDir::tempPath() + "/sa-test-XXXXXX");
    // The local QTemporaryDir dies with this constructor; the folder has to outlive it, until
    // ~ScratchDir() removes it.
    dir.setAutoRemove(false);
    path_ = dir.path();
    QDir::setCurrent(path_);
}

ScratchDir::~ScratchDir()
{
    // Leave the folder first: some systems refuse to remove a process's working directory.
    QDir::setCurrent(previous_);
    QDir(path_).removeRecursively();
}

}  // namespace testsupport

namespace testsupport {

void write_form_settings()
{
    QFile file(QStringLiteral("config.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write("[General]\n"
               "modbus_adr=1\n"
               "modbus_period=500\n"
               "timming_tx=100\n"
               "download_addr=255\n"
               "rev_cmd_cal=12345678\n"
               "HEX_rxcheckBox=false\n"
               "tab3_save_checkBox=false\n"
               "HEX_txcheckBox=false\n"
               "verity_checkBox=false\n"
               "ajust_speed_sw=false\n"
               "continue_download=false\n");
}

}  // namespace testsupport
