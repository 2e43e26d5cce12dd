#include "cli/outputfile.h"

#include "cli/signalwatcher.h"
#include "formats/wholefile.h"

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

    QString reason;
    file = openWhole(name, QIODevice::WriteOnly, &reason);
    // A temporary file is removed should the run be cut short; one written straight into the
    // target (the folder takes no new file) is not.
    if (file && qobject_cast<QSaveFile *>(file.get())) {
        const QByteArray written = namedPathOf(int(file->handle()));
        if (written != QFile::encodeName(QFileInfo(name).canonicalFilePath()))
            SignalWatcher::setUncommittedFile(written);
    }
    if (!file) {
        *error = QStringLiteral("cannot write ") + name + QStringLiteral(": ") + reason;
        return false;
    }
    return true;
}

bool OutputFile::write(const QByteArray &bytes, QString *error)
{
    const bool written = writeWhole(file.get(), bytes);
    SignalWatcher::setUncommittedFile(QByteArray());
    if (!written)
        *error = failure();
    return written;
}

bool OutputFile::writeAhead(const QByteArray &bytes, QString *error)
{
    if (file->write(bytes) == bytes.size())
        return true;
    *error = failure();
    return false;
}

QString OutputFile::failure() const
{
    const QString target = name.isEmpty() || name == QLatin1String("-")
                               ? QStringLiteral("standard output")
                               : name;
    return QStringLiteral("cannot write ") + target + QStringLiteral(": ") + file->errorString();
}

} // namespace Cli
