#include "settings/lastfolder.h"

#include "settings/settingsstore.h"

#include <QFileInfo>

namespace LastFolder {

QString folder(const char *key)
{
    const QString stored = settingsStore()->value(QLatin1String(key)).toString();
    if (stored.isEmpty() || !QFileInfo(stored).isDir())
        return QString();
    return stored;
}

void remember(const char *key, const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    settingsStore()->setValue(QLatin1String(key), QFileInfo(fileName).absolutePath());
}

} // namespace LastFolder
