#include "cli/outputfile.h"

#include "cli/signalwatcher.h"
#include "lists/openinplace.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>


#include <limits.h>
#include <unistd.h>

namespace Cli {

namespace {

// The named file an open descriptor writes to; empty when the system cannot say, and for an
// unnamed temporary file (O_TMPFILE), which goes with the process anyway.
QByteArray namedPathOf(int fd)
{
    char path[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), path, PATH_MAX);
    const QByteArray name = length > 0 ? QByteArray(path, int(length)) : QByteArray();
    return name.startsWith('/') && !name.endsWith(" (deleted)") ? name : QByteArray();
}

} // namespace

OutputFile::OutputFile() = default;

OutputFile::~OutputFile()
{
    SignalWatcher::setUncommittedFile(QByteArray());
}

bool OutputFile::open(const QString &fileName, QString *error)
{
    name = fileName;
    if (name.isEmpty() || name == QLatin1String("-")) {
        auto out = std::make_unique<QFile>();
        if (!out->open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            *error = QStringLiteral("cannot write to standard output: ") + out->errorString();
            return false;
        }
        file = std::move(out);
        return true;
    }

    const QFileInfo target(name);
    QString reason;
    if (target.exists() && !target.isFile()) {
        file = openInPlace(name, QIODevice::WriteOnly, &reason);
    } else {
        auto replacing = std::make_unique<QSaveFile>(name);
        replacing->setDirectWriteFallback(true);
        if (replacing->open(QIODevice::WriteOnly)) {
            // Written straight into the target (the folder takes no new file): nothing to
            // remove should the run be cut short.
            const QByteArray written = namedPathOf(int(replacing->handle()));
            if (written != QFile::encodeName(target.canonicalFilePath()))
                SignalWatcher::setUncommittedFile(written);
            file = std::move(replacing);
        } else {
            reason = replacing->errorString();
        }
    }
    if (!file) {
        *error = QStringLiteral("cannot write ") + name + QStringLiteral(": ") + reason;
        return false;
    }
    return true;
}

bool OutputFile::write(const QByteArray &bytes, QString *error)
{
    // Flushed before commit(): Qt 5's commit() ignores an error while flushing its buffer and
    // would put a truncated file in place of the old one.
    bool written = file->write(bytes) == bytes.size() && file->flush();
    if (auto *replacing = qobject_cast<QSaveFile *>(file.get())) {
        written = written && replacing->commit();
        SignalWatcher::setUncommittedFile(QByteArray());
    } else {
        file->close();
        written = written && file->error() == QFileDevice::NoError;
    }
    if (!written) {
        const QString target = name.isEmpty() || name == QLatin1String("-")
                                   ? QStringLiteral("standard output")
                                   : name;
        *error = QStringLiteral("cannot write ") + target + QStringLiteral(": ")
                 + file->errorString();
    }
    return written;
}

} // namespace Cli
