/*
 * Requests and the timer both end in run(), whose clock decides how long the next request waits.
 */
#include "mainwindow/throttle.h"

#include <utility>

Throttle::Throttle(QObject *parent, std::function<void()> action)
    : QObject(parent), action(std::move(action))
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &Throttle::run);
}

void Throttle::request()
{
    if (timer.isActive())
        return;
    // No run yet counts as a full interval; 100 ms after a run, the timer gets the remaining 150.
    const qint64 since = lastRun.isValid() ? lastRun.elapsed() : kIntervalMs;
    if (since >= kIntervalMs)
        run();
    else
        timer.start(int(kIntervalMs - since));
}

void Throttle::run()
{
    action();
    lastRun.start();
}
