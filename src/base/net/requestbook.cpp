/*
 * Keeps track of requests between the threads that send them and the network thread that runs
 * them, with one mutex over all of its state. A request enters `open` on submit, moves to `queued`
 * when its answer is posted to its context, and leaves `queued` just before its handler runs. Its
 * id stays under its context in `requesters` until the handler returns, so destroying the context
 * can end it at any stage. Posted calls hold the book weakly through weak_from_this(), so the book
 * has to be owned by a shared_ptr for handlers to run.
 */
#include "net/requestbook.h"

#include "net/transfer.h"

#include <QObject>

namespace Net {

RequestBook::RequestBook(std::function<void()> wake)
    : wake(std::move(wake))
{
}

RequestBook::~RequestBook() = default;

// The id, the entry in `open` and the watch on the context are all set under the same lock as the
// command, so the network thread cannot take a transfer that is not registered yet. Ids count up
// from 1.
RequestId RequestBook::submit(std::unique_ptr<Transfer> transfer, QObject *context)
{
    std::lock_guard<std::mutex> lock(mutex);
    const RequestId id = ++lastId;
    transfer->id = id;
    open.emplace(id, context);
    if (context)
        watch(context, id);
    commands.push_back({Kind::Send, id, std::move(transfer)});
    wakeNetwork();
    return id;
}

void RequestBook::cancel(RequestId id)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The request stays in `open`, so unlike a discarded one it can still be handed back and have
    // its handler run.
    commands.push_back({Kind::Cancel, id, nullptr});
    wakeNetwork();
}

void RequestBook::cancelAll()
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto &entry : open)
        commands.push_back({Kind::Cancel, entry.first, nullptr});
    wakeNetwork();
}

void RequestBook::discard(RequestId id)
{
    QMetaObject::Connection unwatch;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Stays null when the request has no context, is unknown, or its handler is already
        // running (then it is in neither map). In that last case handled() releases the context
        // afterwards.
        QObject *context = nullptr;
        if (const auto found = open.find(id); found != open.end()) {
            context = found->second;
            open.erase(found);
            commands.push_back({Kind::Discard, id, nullptr});
            wakeNetwork();
        } else if (const auto posted = queued.find(id); posted != queued.end()) {
            context = posted->second;
            // The posted call cannot be taken back; without its entry in `queued`, claim() fails
            // and the call does nothing.
            queued.erase(posted);
        }
        if (context)
            release(context, id, &unwatch);
    }
    if (unwatch)
        QObject::disconnect(unwatch);
}

int RequestBook::inProgress() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return int(open.size());
}

void RequestBook::close()
{
    std::vector<QMetaObject::Connection> unwatch;
    std::vector<Command> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Has to come before `closed` is set, since wakeNetwork() does nothing afterwards and the
        // network thread would not be woken to see that take() returns false.
        wakeNetwork();
        closed = true;
        for (auto &entry : requesters)
            unwatch.push_back(std::move(entry.second.destroyed));
        requesters.clear();
        open.clear();
        queued.clear();
        dropped.swap(commands);
    }
    for (const QMetaObject::Connection &connection : unwatch)
        QObject::disconnect(connection);
    // `dropped` goes here, outside the mutex: a handler may hold anything, even a context.
}

bool RequestBook::take(std::vector<Command> *taken)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (closed)
        return false;
    // A swap, so whatever `taken` holds on entry would become the pending commands: pass it in
    // empty.
    taken->swap(commands);
    return true;
}

void RequestBook::handBack(RequestId id, ResponseHandler done, Response response)
{
    // `done` and `response` outlive the lock when they are not posted: a handler's captures
    // may hold anything, and must not go while the mutex is held.
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = open.find(id);
    if (found == open.end())
        return;                         // discarded, or the engine is going
    QObject *context = found->second;
    open.erase(found);
    if (!context)
        return;
    // The move from `open` to `queued` happens under one lock, so discard() and forget() find the
    // request in one map or the other, never between them.
    queued.emplace(id, context);
    QMetaObject::invokeMethod(
        context,
        [book = weak_from_this(), id, context, done = std::move(done),
         response = std::move(response)] {
            if (!claim(book, id))
                return;
            done(response);
            handled(book, context, id);     // `context` may be gone: only its address is used
        },
        Qt::QueuedConnection);
}

void RequestBook::tellWaiting(RequestId id, const WaitHandler &waiting, bool state)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = open.find(id);
    if (found == open.end() || !found->second)
        return;
    QMetaObject::invokeMethod(
        found->second,
        [book = weak_from_this(), id, waiting, state] {
            // This lock is let go before `waiting` is called, so the handler may itself call the
            // book; the mutex is not recursive.
            const std::shared_ptr<RequestBook> self = book.lock();
            if (!self)
                return;
            {
                std::lock_guard<std::mutex> lock(self->mutex);
                // `queued` counts too: the answer may have been handed back after this call was
                // posted but before it ran.
                if (self->open.count(id) == 0 && self->queued.count(id) == 0)
                    return;             // discarded, or its context destroyed
            }
            waiting(state);
        },
        Qt::QueuedConnection);
}

bool RequestBook::claim(const std::weak_ptr<RequestBook> &book, RequestId id)
{
    const std::shared_ptr<RequestBook> self = book.lock();
    if (!self)
        return false;                   // the engine is gone
    std::lock_guard<std::mutex> lock(self->mutex);
    // Erasing is both the test and the claim: it succeeds once per request, and a later discard()
    // no longer finds anything to stop.
    return self->queued.erase(id) > 0;
}

void RequestBook::handled(const std::weak_ptr<RequestBook> &book, QObject *context,
                          RequestId id)
{
    const std::shared_ptr<RequestBook> self = book.lock();
    if (!self)
        return;
    QMetaObject::Connection unwatch;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->release(context, id, &unwatch);
    }
    if (unwatch)
        QObject::disconnect(unwatch);
}

void RequestBook::watch(QObject *context, RequestId id)
{
    // Only the first request of a context makes a connection; later ones join the same entry, so
    // destroyed() is handled once for all of them.
    const auto added = requesters.try_emplace(context);
    Requester &requester = added.first->second;
    if (added.second) {
        requester.destroyed = QObject::connect(
            context, &QObject::destroyed, [book = weak_from_this()](QObject *gone) {
                if (const std::shared_ptr<RequestBook> self = book.lock())
                    self->forget(gone);
            });
    }
    requester.requests.insert(id);
}

void RequestBook::release(QObject *context, RequestId id, QMetaObject::Connection *unwatch)
{
    // Found by address only: the handler that ran may have destroyed its context, and another
    // object may have been made at the same address since; its requests have other ids.
    const auto found = requesters.find(context);
    // Also the way out when forget() or close() has already dropped the entry; `unwatch` then
    // stays empty and the caller disconnects nothing.
    if (found == requesters.end() || found->second.requests.erase(id) == 0)
        return;
    if (found->second.requests.empty()) {
        *unwatch = std::move(found->second.destroyed);
        requesters.erase(found);
    }
}

void RequestBook::forget(QObject *context)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = requesters.find(context);
    if (found == requesters.end())
        return;
    bool onNetwork = false;
    // With request 4 in `open` and 5 in `queued`, 4 gets a Discard command and 5 just loses its
    // entry, as the network thread is already done with it. An id in neither map belongs to a
    // handler that is running.
    for (const RequestId id : found->second.requests) {
        if (open.erase(id) > 0) {
            commands.push_back({Kind::Discard, id, nullptr});
            onNetwork = true;
        }
        queued.erase(id);
    }
    requesters.erase(found);            // its connection goes with the object
    if (onNetwork)
        wakeNetwork();
}

void RequestBook::wakeNetwork()
{
    if (!closed)
        wake();
}

} // namespace Net
