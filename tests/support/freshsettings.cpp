// Compiled into every test executable (not into the support library, whose linker could drop
// it): each run of a suite stores its settings in a new empty folder of its own, removed when
// the run ends. No run sees what an earlier run or a suite running meanwhile stored (a window
// stores its layout on close), and none reads or writes the user's own settings.
#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

namespace {

QTemporaryDir *settingsDir = nullptr;

void removeSettingsDir()
{
    delete settingsDir;
    settingsDir = nullptr;
}

// Runs inside the application object's constructor, before any test function.
void useFreshSettings()
{
    settingsDir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/brindlewick-settings-"));
    if (!settingsDir->isValid())
        qFatal("Cannot make a folder for the settings: %s", qPrintable(settingsDir->errorString()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir->path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir->path());
    qAddPostRoutine(removeSettingsDir);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(useFreshSettings)
