#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFileDevice;

namespace Cli {

// Where the rows go, by the rule of Save To File: a new file, or one replacing an old file,
// is written to a temporary file that takes the target's place only once it is complete (in
// place where the folder takes no new file but the file is writable); a named pipe or a
// device is written to as it is. Opened before the run, so that a target that cannot be
// written is reported before any request goes out; written once, at the end.
class OutputFile
{
public:
    OutputFile();
    // Without write(): an uncommitted file is dropped and the target left as it was.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // An empty name or "-": standard output. False, with the reason in `error`, when the
    // target cannot be opened.
    bool open(const QString &name, QString *error);
    // All of `bytes`, then the file put in place. False, with the reason in `error`, when any
    // of it fails; a replaced file then stays as it was.
    bool write(const QByteArray &bytes, QString *error);
    // Bytes ahead of those write() ends with, for output made a piece at a time; the file is
    // put in place only by write(). False, with the reason in `error`, when they fail.
    bool writeAhead(const QByteArray &bytes, QString *error);

private:
    QString failure() const;

    QString name;
    std::unique_ptr<QFileDevice> file;
};

} // namespace Cli
