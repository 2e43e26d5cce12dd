#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

namespace Cli {

// SIGINT and SIGTERM for the run: the first one is handed to the main thread's event loop
// through a self-pipe (interrupted() is emitted there); the second ends the process at once
// with 128 + its number, after removing the uncommitted output file. One watcher per process.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SignalWatcher(QObject *parent = nullptr);
    // Puts the default actions back.
    ~SignalWatcher() override;

    // The temporary file that holds output not yet put in place: removed when a second signal
    // ends the process. Empty: none. Main thread.
    static void setUncommittedFile(const QByteArray &path);

signals:
    void interrupted(int signal);

private:
    void readSignal();

    QSocketNotifier *notifier = nullptr;
};

} // namespace Cli
