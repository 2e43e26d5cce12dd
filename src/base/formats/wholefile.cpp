#include "formats/wholefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

std::unique_ptr<QFile> openInPlace(const QString &fileName, QIODevice::OpenMode mode,
                                   QString *error)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(),
                          O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(strerror(errno));
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        if (error)
            *error = file->errorString();
        ::close(fd);
        return nullptr;
    }
    return file;
}

std::unique_ptr<QFileDevice> openWhole(const QString &fileName, QIODevice::OpenMode mode,
                                       QString *error)
{
    const QFileInfo target(fileName);
    if (target.exists() && !target.isFile())
        return openInPlace(fileName, mode, error);
    auto replacing = std::make_unique<QSaveFile>(fileName);
    replacing->setDirectWriteFallback(true);
    if (!replacing->open(mode)) {
        if (error)
            *error = replacing->errorString();
        return nullptr;
    }
    return replacing;
}

bool writeWhole(QFileDevice *file, const QByteArray &bytes)
{
    // Flushed before commit(): Qt 5's commit() ignores an error while flushing its buffer and
    // would put a truncated file in place of the old one.
    const bool written = file->write(bytes) == bytes.size() && file->flush();
    // A temporary file not committed is dropped: the old file stays.
    if (auto *replacing = qobject_cast<QSaveFile *>(file))
        return written && replacing->commit();
    file->close();
    return written && file->error() == QFileDevice::NoError;
}
