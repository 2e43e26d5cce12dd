#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

const char kFolder[] = "brindlewick";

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
    auto store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QLatin1String(kFolder),
                                             QCoreApplication::applicationName());
    takeOverEarlierSettings(*store);
    return store;
}
