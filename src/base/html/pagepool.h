#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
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
    // The future holds a pointer, and the result is moved out of it: the future's own store
    // keeps no second reference, so a large result (a sitemap's 50,000 addresses) is freed
    // once, by its consumer, rather than again when the watcher goes.
    using Held = std::shared_ptr<Result>;
    auto *watcher = new QFutureWatcher<Held>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, done = std::move(done)]() mutable {
                         Held held = watcher->result();
                         watcher->deleteLater();
                         done(std::move(*held));
                     });
    watcher->setFuture(QtConcurrent::run(
        &pagePool(), [work = std::move(work)]() mutable { return std::make_shared<Result>(work()); }));
}
