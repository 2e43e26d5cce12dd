/*
 * Starts the console program and returns the command line run's exit status.
 */
#include "app/pluginpaths.h"
#include "cli/cliapp.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    // Runs before the application object exists, hence the raw argv.
    installPluginSearchPaths(argc > 0 ? argv[0] : nullptr);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brindlewick-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRINDLEWICK_VERSION));
    return Cli::run(QCoreApplication::arguments());
}
