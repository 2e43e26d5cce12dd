#include "app/pluginpaths.h"
#include "mainwindow/mainwindow.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    installPluginSearchPaths(argc > 0 ? argv[0] : nullptr);
    QApplication app(argc, argv);
    int code = 0;
    {
        auto window = std::make_unique<MainWindow>();
        window->show();
        code = app.exec();
    }   // the window goes before the application object
    return code;
}
