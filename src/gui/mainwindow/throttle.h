#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs an action for a change, at once when the last run was long enough ago, else once at the
// end of the interval (for every change made meanwhile). Each new text of a label repaints it,
// and the counts' label lays the status bar out again: once a batch or once a row would cost
// a run more than its checks. GUI thread.
class Throttle : public QObject
{
public:
    // While a run writes rows, the counts and the progress number follow at most this often;
    // a change after a quiet spell shows at once.
    static constexpr int kIntervalMs = 250;

    Throttle(QObject *parent, std::function<void()> action);

    void request();

private:
    void run();

    std::function<void()> action;
    QTimer timer;
    QElapsedTimer lastRun;
};
