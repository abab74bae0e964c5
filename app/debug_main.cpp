#include "app/app_context.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The icon lives in a static library: register its resources before the window is built.
    Q_INIT_RESOURCE(resource);
    AppContext context(app);
    context.start();
    context.ui_app.show();
    return app.exec();
}
