#pragma once

#include <QIODevice>
#include <QString>

#include <memory>

class QFile;

// Opens an existing pipe or device for writing without waiting: a named pipe that nobody
// reads fails at once instead of blocking until a reader comes (a new file renamed over such a
// target would take its place, so it is written as it is). Null when it cannot be opened; then
// `error`, when given, says why.
std::unique_ptr<QFile> openInPlace(const QString &fileName, QIODevice::OpenMode mode,
                                   QString *error = nullptr);
