#pragma once

#include "net/httpengine.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <utility>

namespace Cli {

// The requests one reader (the checker, the crawler) has on the engine,
// each under a key of the reader's own (a row, a page, an origin): sent with send(), taken
// off with done() when its answer comes. stop() cancels those still out (their cancelled
// answers come back); those still out when the set goes are discarded, their handlers never
// run. GUI thread.
template <typename Key>
class Requests
{
public:
    explicit Requests(Net::HttpEngine *engine) : engine(engine) {}
    ~Requests()
    {
        for (const Net::RequestId id : qAsConst(ids))
            engine->discard(id);
    }
    Requests(const Requests &) = delete;
    Requests &operator=(const Requests &) = delete;

    // An empty `userAgent` leaves the engine's own.
    void send(const Key &key, const QString &address, Net::Method method,
              const QByteArray &userAgent, QObject *context, Net::ResponseHandler handler)
    {
        ids.insert(key, engine->send(Net::Request(address, method, userAgent), context,
                                     std::move(handler)));
    }
    void done(const Key &key) { ids.remove(key); }
    void stop() const
    {
        const QHash<Key, Net::RequestId> out = ids;
        for (const Net::RequestId id : out)
            engine->cancel(id);
    }

    bool contains(const Key &key) const { return ids.contains(key); }
    int size() const { return ids.size(); }
    bool isEmpty() const { return ids.isEmpty(); }

private:
    Net::HttpEngine *engine;
    QHash<Key, Net::RequestId> ids;
};

} // namespace Cli
