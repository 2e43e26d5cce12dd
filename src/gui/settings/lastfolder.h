#pragma once

#include <QString>

class QWidget;

// The folder each file dialog last chose a file in, kept in settingsStore() under the dialog's
// own key, so that the dialog opens there in the next run too.
namespace LastFolder {

const char kLoadFromFile[] = "folders/loadFromFile";
const char kLoadFromXmlFile[] = "folders/loadFromXmlFile";
const char kSaveToFile[] = "folders/saveToFile";
const char kExportReport[] = "folders/exportReport";

// The folder stored under `key`, if it still exists; otherwise a null QString, with which a
// file dialog opens where it would if nothing were stored.
QString folder(const char *key);

// Stores the folder of `fileName` under `key`; an empty name (a cancelled dialog) stores
// nothing.
void remember(const char *key, const QString &fileName);

// QFileDialog::getOpenFileName() and getSaveFileName(), opening in the folder stored under
// `key` and storing the chosen file's folder there. Empty when the dialog was cancelled.
// `selectedFilter`, when given, is the name filter chosen as the dialog opens.
QString openFileName(QWidget *parent, const QString &caption, const char *key,
                     const QString &filter, const QString &selectedFilter = QString());
// `defaultSuffix` (without its dot), when given, ends a chosen name that has no extension,
// whether the dialog is Qt's own or the platform's (withDefaultSuffix()).
QString saveFileName(QWidget *parent, const QString &caption, const char *key,
                     const QString &filter, const QString &defaultSuffix = QString());

// `fileName` with "." and `suffix` added when its last part (the name, not a folder) has no
// dot and nothing of that name exists (a file chosen as it stands keeps its name); as it is
// otherwise, and when either is empty.
QString withDefaultSuffix(const QString &fileName, const QString &suffix);

} // namespace LastFolder
