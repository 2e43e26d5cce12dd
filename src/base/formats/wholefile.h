#pragma once

#include <QIODevice>
#include <QString>

#include <memory>

class QByteArray;
class QFile;
class QFileDevice;

// Writing a file whole, as Save To File and brindlewick-cli do: the old file is replaced only
// once the new one is complete.

// Opens `fileName` for writing. A new file, or one replacing an old file, is a temporary file
// (a QSaveFile) that takes the target's place on writeWhole(); where the folder takes no new
// file but the file itself is writable, it is written in place. An existing named pipe or
// device is opened as it is (openInPlace): a new file renamed over it would take its place.
// Null when it cannot be opened; then `error`, when given, says why.
std::unique_ptr<QFileDevice> openWhole(const QString &fileName, QIODevice::OpenMode mode,
                                       QString *error = nullptr);

// All of `bytes`, then a temporary file put in place or any other file closed. False when any
// of it fails; a replaced file then stays as it was.
bool writeWhole(QFileDevice *file, const QByteArray &bytes);

// Opens an existing pipe or device for writing without waiting: a named pipe that nobody
// reads fails at once instead of blocking until a reader comes. Null when it cannot be
// opened; then `error`, when given, says why.
std::unique_ptr<QFile> openInPlace(const QString &fileName, QIODevice::OpenMode mode,
                                   QString *error = nullptr);
