#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

class QThreadPool;

// The threads that decode and parse pages, one per processor: checks and crawl pages hand
// their bodies here, so neither the GUI thread nor the network thread waits for the parser.
QThreadPool &pagePool();

// The one way work leaves a requester for the page pool and comes back: `work()` runs on the
// pool, then `done(result)` runs on `receiver`'s thread, unless the receiver has been destroyed
// by then (the watcher is its child and goes with it). `work` must not throw: a parse catches
// around itself so that its row or page still ends.
template <class Work, class Done>
void onPagePool(QObject *receiver, Work work, Done done)
{
    using Result = decltype(work());
    auto *watcher = new QFutureWatcher<Result>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, done = std::move(done)]() mutable {
                         done(watcher->result());
                         watcher->deleteLater();
                     });
    watcher->setFuture(QtConcurrent::run(&pagePool(), std::move(work)));
}
