#pragma once

#include "net/httpengine.h"

#include <QMetaObject>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QObject;

namespace Net {

struct Transfer;

// What the engine has been asked and has not handed back yet, shared by every thread that uses
// the engine, under one mutex: the requests by id and by requester (their context QObject), and
// the commands waiting for the network thread.
//
// It is the one part of the engine that knows a context. It only posts to one (a queued call,
// which Qt allows from any thread) under the mutex while the context is registered, and it
// watches each context's destroyed() (one connection per context, held while it has requests):
// that handler runs on the destroying thread, before the QObject part is gone, and drops the
// context's requests under the same mutex. So nothing is ever posted to a context that is going,
// and a requester that is destroyed needs no cleanup call of its own.
class RequestBook : public std::enable_shared_from_this<RequestBook>
{
public:
    enum class Kind { Send, Cancel, Discard };
    struct Command
    {
        Kind kind;
        RequestId id;
        std::unique_ptr<Transfer> transfer;     // with Send
    };

    // `wake` wakes the network thread; it is called under the mutex, never after close().
    explicit RequestBook(std::function<void()> wake);
    ~RequestBook();
    RequestBook(const RequestBook &) = delete;
    RequestBook &operator=(const RequestBook &) = delete;

    // Any thread. `context` may be null: the request runs and nothing is handed back.
    RequestId submit(std::unique_ptr<Transfer> transfer, QObject *context);
    void cancel(RequestId id);
    void cancelAll();
    void discard(RequestId id);
    int inProgress() const;
    // Drops every request without calling its handler and wakes the network thread, whose
    // take() then says to stop.
    void close();

    // The network thread. Takes the commands that arrived; false once closed.
    bool take(std::vector<Command> *commands);
    // Posts `done(response)` to the context's thread, unless the request was discarded (or its
    // context destroyed) meanwhile.
    void handBack(RequestId id, ResponseHandler done, Response response);
    // Posts `waiting(state)` to the context's thread while the request is open. It runs
    // before the request's handler (posted later), and not once the request has been
    // discarded or its context destroyed.
    void tellWaiting(RequestId id, const WaitHandler &waiting, bool state);

private:
    struct Requester
    {
        QMetaObject::Connection destroyed;
        std::unordered_set<RequestId> requests; // sent and whose handler has not finished
    };

    // On the context's thread, from the posted call: whether the handler may still run.
    static bool claim(const std::weak_ptr<RequestBook> &book, RequestId id);
    // After the handler has run: the request no longer holds its context's watch.
    static void handled(const std::weak_ptr<RequestBook> &book, QObject *context, RequestId id);

    // The rest under the mutex.
    void watch(QObject *context, RequestId id);
    // Takes the request off its context; the context's watch goes to `unwatch` when it was its
    // last request, to be disconnected once the mutex is let go.
    void release(QObject *context, RequestId id, QMetaObject::Connection *unwatch);
    // The context's destroyed(): its requests end without their handlers.
    void forget(QObject *context);
    void wakeNetwork();

    const std::function<void()> wake;
    mutable std::mutex mutex;
    std::vector<Command> commands;
    std::map<RequestId, QObject *> open;        // sent and not handed back
    std::map<RequestId, QObject *> queued;      // handed back, the handler not yet started
    std::unordered_map<QObject *, Requester> requesters;
    RequestId lastId = 0;
    bool closed = false;
};

} // namespace Net
