/*
 * Opens the descriptor non-blocking, switches it back to blocking so that later writes wait for
 * room, then hands it to a QFile that closes it.
 */
#include "lists/openinplace.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

std::unique_ptr<QFile> openInPlace(const QString &fileName, QIODevice::OpenMode mode,
                                   QString *error)
{
    // No O_CREAT: a missing target fails with ENOENT instead of being created.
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
