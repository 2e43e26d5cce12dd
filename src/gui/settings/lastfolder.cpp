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
                     const QString &filter, const QString &selectedFilter)
{
    QString selected = selectedFilter;
    const QString fileName = QFileDialog::getOpenFileName(parent, caption, folder(key), filter,
                                                          &selected);
    remember(key, fileName);
    return fileName;
}

namespace {

// A save dialog whose default suffix ends only a new name: a file that exists already (a name
// without an extension, a named pipe) is chosen as it is, and asked about as Qt asks.
class SaveDialog : public QFileDialog
{
public:
    SaveDialog(QWidget *parent, const QString &caption, const QString &folder,
               const QString &filter, const QString &suffix)
        : QFileDialog(parent, caption, folder, filter), suffix(suffix)
    {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setDefaultSuffix(suffix);
    }

    void accept() override
    {
        setDefaultSuffix(QString());
        const QString typed = selectedFiles().value(0);
        setDefaultSuffix(withDefaultSuffix(typed, suffix) == typed ? QString() : suffix);
        QFileDialog::accept();
    }

private:
    const QString suffix;
};

} // namespace

// Qt's dialog applies the default suffix itself, and then asks before it replaces the file
// with the suffix; a platform dialog may not apply it, so the name is completed here too.
QString saveFileName(QWidget *parent, const QString &caption, const char *key,
                     const QString &filter, const QString &defaultSuffix)
{
    QString fileName;
    if (defaultSuffix.isEmpty()) {
        fileName = QFileDialog::getSaveFileName(parent, caption, folder(key), filter);
    } else {
        SaveDialog dialog(parent, caption, folder(key), filter, defaultSuffix);
        if (dialog.exec() == QDialog::Accepted)
            fileName = withDefaultSuffix(dialog.selectedFiles().value(0), defaultSuffix);
    }
    remember(key, fileName);
    return fileName;
}

QString withDefaultSuffix(const QString &fileName, const QString &suffix)
{
    if (fileName.isEmpty() || suffix.isEmpty())
        return fileName;
    const int nameStart = fileName.lastIndexOf(QLatin1Char('/')) + 1;
    if (fileName.indexOf(QLatin1Char('.'), nameStart) >= 0 || nameStart == fileName.size())
        return fileName;
    if (QFileInfo::exists(fileName))
        return fileName;
    return fileName + QLatin1Char('.') + suffix;
}

} // namespace LastFolder
