#pragma once

#include <QString>

class QWidget;

// The folder each file dialog last chose a file in, kept in settingsStore() under the dialog's
// own key, so that the dialog opens there in the next run too.
namespace LastFolder {

const char kLoadFromFile[] = "folders/loadFromFile";
const char kLoadFromXmlFile[] = "folders/loadFromXmlFile";
const char kSaveToFile[] = "folders/saveToFile";

// The folder stored under `key`, if it still exists; otherwise a null QString, with which a
// file dialog opens where it would if nothing were stored.
QString folder(const char *key);

// Stores the folder of `fileName` under `key`; an empty name (a cancelled dialog) stores
// nothing.
void remember(const char *key, const QString &fileName);

// QFileDialog::getOpenFileName() and getSaveFileName(), opening in the folder stored under
// `key` and storing the chosen file's folder there. Empty when the dialog was cancelled.
QString openFileName(QWidget *parent, const QString &caption, const char *key,
                     const QString &filter);
QString saveFileName(QWidget *parent, const QString &caption, const char *key,
                     const QString &filter);

} // namespace LastFolder
