#include "app/pluginpaths.h"
#include "mainwindow/mainwindow.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    installPluginSearchPaths(argc > 0 ? argv[0] : nullptr);
    // Both must be set before the application object exists: sizes in device-independent
    // pixels on a scaled screen, and icons drawn from their larger images there.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    int code = 0;
    {
        auto window = std::make_unique<MainWindow>();
        window->show();
        code = app.exec();
    }   // the window goes before the application object
    return code;
}
