#include "app/app_context.h"
#include "app/data_folder.h"
#include "platform/window_output.h"
#include "ui/program_help.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

int main(int argc, char *argv[])
{
    // On Windows a windowed program: its output goes to the console it was started from,
    // or where it was redirected; from the menu it reaches no one.
    const bool output_seen = platform::connect_window_output();
    // Before the application object, which needs a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const ProgramRequest request = program_request(arguments); request != ProgramRequest::window) {
        const QString text = request == ProgramRequest::help ? program_help_text() : program_version_text() + '\n';
        if (output_seen) {
            std::fputs(text.toLocal8Bit().constData(), stdout);
            return 0;
        }
        // Started where no output is seen (a shortcut with --help): the text in a box.
        QApplication app(argc, argv);
        QMessageBox::information(nullptr, QStringLiteral("Sensor Assistant"), text);
        return 0;
    }
    // Sharp on high-density screens (Windows and macOS scale only with it in Qt 5).
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    // The icon lives in a static library: register its resources before the window is built.
    Q_INIT_RESOURCE(resource);
    QString why;
    if (!enter_data_folder(arguments, user_data_folder(), &why)) {
        QMessageBox::critical(nullptr, QStringLiteral("Sensor Assistant"),
                              QStringLiteral("无法进入数据文件夹：%1\nCannot enter the data folder: %1").arg(why));
        return 1;
    }
    AppContext context(app);
    context.start();
    context.ui_app.show();
    return app.exec();
}
