#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const char kFolder[] = "brindlewick";

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The settings may hold request header values (a password, a token) in plain text, so the
// file is its owner's alone. QSettings replaces the file on each write through a temporary
// one that takes over the old file's permissions: the file is made 0600 before the first
// write, and set so again after each.
class OwnerOnlySettings : public QSettings
{
public:
    OwnerOnlySettings()
        : QSettings(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(kFolder),
                    QCoreApplication::applicationName())
    {
        const QString name = fileName();
        if (!QFileInfo::exists(name)) {
            QDir().mkpath(QFileInfo(name).absolutePath());
            QFile file(name);
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                file.setPermissions(kOwnerOnly);
        }
        restrict();
    }

    ~OwnerOnlySettings() override
    {
        sync();
        restrict();
    }

private:
    void restrict() const
    {
        const QString name = fileName();
        if (QFileInfo::exists(name) && QFile::permissions(name) != kOwnerOnly)
            QFile::setPermissions(name, kOwnerOnly);
    }
};

// Earlier versions named no organisation, so Qt filed their settings under one of its own.
void takeOverEarlierSettings(QSettings &store)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (!store.allKeys().isEmpty())
        return;
    const QSettings earlier(QString(), QCoreApplication::applicationName());
    const QStringList keys = earlier.allKeys();
    for (const QString &key : keys)
        store.setValue(key, earlier.value(key));
}

} // namespace

std::unique_ptr<QSettings> settingsStore()
{
    std::unique_ptr<QSettings> store = std::make_unique<OwnerOnlySettings>();
    takeOverEarlierSettings(*store);
    return store;
}
