#include "cli/signalwatcher.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace Cli {

namespace {

int pipeEnds[2] = {-1, -1};
std::atomic<int> signalsSeen{0};

// Read by the handler only while `uncommittedSet` is on; the main thread turns it off before
// changing the path.
char uncommittedPath[PATH_MAX + 1];
std::atomic<bool> uncommittedSet{false};

// Any thread: only async-signal-safe calls.
void onSignal(int signal)
{
    const int savedErrno = errno;
    if (signalsSeen.fetch_add(1) > 0) {
        if (uncommittedSet.load())
            ::unlink(uncommittedPath);
        ::_exit(128 + signal);
    }
    const unsigned char number = static_cast<unsigned char>(signal);
    if (::write(pipeEnds[1], &number, 1) < 0) {
        // Nothing can be done about a full or closed pipe here.
    }
    errno = savedErrno;
}

void setHandler(int signal, void (*handler)(int))
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

SignalWatcher::SignalWatcher(QObject *parent)
    : QObject(parent)
{
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;                     // signals keep their default actions
    }
    signalsSeen = 0;
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalWatcher::readSignal);
    setHandler(SIGINT, onSignal);
    setHandler(SIGTERM, onSignal);
}

SignalWatcher::~SignalWatcher()
{
    if (!notifier)
        return;
    setHandler(SIGINT, SIG_DFL);
    setHandler(SIGTERM, SIG_DFL);
}

void SignalWatcher::setUncommittedFile(const QByteArray &path)
{
    uncommittedSet = false;
    if (path.isEmpty() || path.size() > PATH_MAX)
        return;
    std::memcpy(uncommittedPath, path.constData(), size_t(path.size()));
    uncommittedPath[path.size()] = '\0';
    uncommittedSet = true;
}

void SignalWatcher::readSignal()
{
    unsigned char number = 0;
    while (::read(pipeEnds[0], &number, 1) == 1)
        emit interrupted(number);
}

} // namespace Cli
