#pragma once

#include <QString>
#include <QStringList>

// The framework's plug-in search paths with the program's own two entries appended: the
// executable's directory and its "platforms" subdirectory. Both are absolute, so a plug-in
// lying in the current working directory is never loaded.
QStringList pluginSearchPaths(const QStringList &current, const QString &executableDir);

// Directory of the running executable, usable before the application object exists (when
// QCoreApplication::applicationDirPath() is still empty). Falls back to argv0's directory.
QString executableDirectory(const char *argv0);

// Sets the library paths for the program; call in main() before the QApplication.
void installPluginSearchPaths(const char *argv0);
