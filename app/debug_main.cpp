#include "app/app_context.h"
#include "ui/program_help.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    // Before the application object, which needs a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const ProgramRequest request = program_request(arguments); request != ProgramRequest::window) {
        const QString text = request == ProgramRequest::help ? program_help_text() : program_version_text() + '\n';
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    // Sharp on high-density screens (Windows and macOS scale only with it in Qt 5).
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    // The icon lives in a static library: register its resources before the window is built.
    Q_INIT_RESOURCE(resource);
    AppContext context(app);
    context.start();
    context.ui_app.show();
    return app.exec();
}
