#include "settings/lastfolder.h"

#include "settings/settingsstore.h"

#include <QFileDialog>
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

QString openFileName(QWidget *parent, const QString &caption, const char *key,
                     const QString &filter)
{
    const QString fileName = QFileDialog::getOpenFileName(parent, caption, folder(key), filter);
    remember(key, fileName);
    return fileName;
}

QString saveFileName(QWidget *parent, const QString &caption, const char *key,
                     const QString &filter)
{
    const QString fileName = QFileDialog::getSaveFileName(parent, caption, folder(key), filter);
    remember(key, fileName);
    return fileName;
}

} // namespace LastFolder
