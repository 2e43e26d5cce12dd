/*
 * Finds the running executable's directory without Qt's application object and adds it to Qt's
 * plug-in search list.
 */
#include "app/pluginpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QStringList pluginSearchPaths(const QStringList &current, const QString &executableDir)
{
    QStringList paths = current;
    const QDir dir(executableDir);
    // For /opt/app this appends /opt/app and /opt/app/platforms, behind the existing entries.
    paths << QDir::cleanPath(dir.absolutePath())
          << QDir::cleanPath(dir.absoluteFilePath(QStringLiteral("platforms")));
    return paths;
}

QString executableDirectory(const char *argv0)
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists()) {
        // Follows the link to the real binary, so starting through a symlink does not change the
        // result.
        const QString target = self.canonicalFilePath();
        if (!target.isEmpty())
            return QFileInfo(target).absolutePath();
    }
    return QFileInfo(QString::fromLocal8Bit(argv0 ? argv0 : "")).absolutePath();
}

void installPluginSearchPaths(const char *argv0)
{
    // setLibraryPaths replaces the whole list, so the current paths are passed back in.
    QCoreApplication::setLibraryPaths(
        pluginSearchPaths(QCoreApplication::libraryPaths(), executableDirectory(argv0)));
}
