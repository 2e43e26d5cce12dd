#pragma once

#include "net/reasons.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

namespace Net {

enum class Method { Get, Head };

struct Request
{
    Request(const QString &address = QString(), Method method = Method::Get,
            const QByteArray &userAgent = QByteArray())
        : address(address), method(method), userAgent(userAgent)
    {
    }

    QString address;            // parsed in tolerant mode and sent fully encoded
    Method method;
    QByteArray userAgent;       // the User-Agent header; empty: the program's own
    // Header lines ("Name: value") sent besides the program's own; one that names a header
    // the program sends takes its place. Whom they may reach is the caller's rule (see
    // net/siteaccess.h): the engine sends them wherever the address points.
    QList<QByteArray> headers;
    QString cookieFile;         // a Netscape cookie file whose cookies go out; empty: none
    bool insecure = false;      // the server's TLS certificate and host name not verified
};

// Microseconds from the moment the transfer was handed to curl; 0 for a step not reached (or
// not needed: no lookup, no handshake on a kept-alive connection).
struct Timings
{
    qint64 nameLookupUs = 0;
    qint64 connectUs = 0;
    qint64 tlsUs = 0;
    qint64 firstByteUs = 0;
    qint64 totalUs = 0;
};

// What one request came to. A plain value, made on the network thread and handed to the
// requester's thread once.
struct Response
{
    bool complete = false;      // a whole HTTP answer arrived (any status, 4xx and 5xx too)
    bool cancelled = false;     // ended by cancel() or cancelAll()
    QString error;              // why no whole answer arrived, in words; empty when complete
    int status = 0;             // 0 when no status line arrived
    QByteArray contentType;     // the Content-Type value as sent; empty when absent
    QByteArray location;        // the Location value as sent; empty when absent
    QByteArray body;            // at most Net::kMaxKeptBody bytes
    qint64 size = 0;            // every body byte received, also those not kept
    QString url;                // the address as sent
    int connectionsOpened = 0;  // new connections this transfer needed: 0 on a kept-alive one
    Timings timings;
    QByteArray xRobotsTag;      // the X-Robots-Tag value as sent; empty when absent
    QByteArray retryAfter;      // the Retry-After value as sent; empty when absent
    int attempts = 1;           // requests sent for this answer, retries included
    QString retryNote;          // what the retries came to, in words: "rate-limited", "retry
                                // cancelled", a Retry-After too long; empty when nothing to say

    bool truncated() const { return size > body.size(); }
};

using RequestId = quint64;
using ResponseHandler = std::function<void(const Response &)>;
// Told `true` when a request starts to wait off the network (for its host, or for another
// attempt) and `false` when it goes on the network again.
using WaitHandler = std::function<void(bool waiting)>;

// How gently requests treat one host (the host name as in the address). The defaults hold
// nothing back: no limit beyond the engine's own, no gap, a single attempt.
struct Politeness
{
    int perHost = 0;            // at most this many requests at once to one host; 0: no limit
    int hostDelayMs = 0;        // at least this long between the starts of two to one host
    int retries = 0;            // at most this many more attempts after a busy answer (429,
                                // 503) or a failure worth another try
    int retryBaseMs = 0;        // the backoff's first wait; 0: kDefaultRetryBaseMs (1 s)
};

class NetworkLoop;
class RequestBook;

// The program's HTTP client: one curl multi handle driven by one network thread of its own
// (NetworkLoop), so connections, DNS answers and TLS sessions are shared by every request sent
// through the same engine. What was asked and not yet handed back is its RequestBook's.
//
// Every request keeps the program's rules: 30 s without progress and 10 minutes in all (see
// net/limits.h; an engine may have limits of its own), redirects not followed, the body asked
// for uncompressed and never inflated, TLS verified against the system's store, http and https
// only. Whatever libcurl refuses or fails at ends the request with the reason in words.
//
// Politeness (setPoliteness, off by default) holds requests back per host and tries busy
// answers and failed connections again; a request held back is off the network, and its
// requester may be told so (send() with a WaitHandler).
class HttpEngine
{
public:
    HttpEngine();
    // Drops every request without calling its handler and joins the network thread.
    ~HttpEngine();
    HttpEngine(const HttpEngine &) = delete;
    HttpEngine &operator=(const HttpEngine &) = delete;

    // Any thread. `done` runs exactly once on `context`'s thread (queued, never inside send),
    // unless `context` is destroyed first: then it never runs and the transfer ends, with no
    // call of the requester's own (the engine watches the context's destroyed()). With a null
    // `context` the request runs and nothing is handed back.
    RequestId send(const Request &request, QObject *context, ResponseHandler done);

    // As above; `waiting` runs on `context`'s thread each time the request leaves the network
    // to wait (for its host or its next attempt) and when it goes back on it.
    RequestId send(const Request &request, QObject *context, ResponseHandler done,
                   WaitHandler waiting);

    // Any thread. Ends the request; its handler still runs, with a cancelled response. A
    // request waiting for another attempt ends at once with its last answer instead, whose
    // retryNote says "retry cancelled". Nothing
    // happens for a request whose handler has been queued already.
    void cancel(RequestId id);
    // Any thread. Ends the request; its handler never runs (also when already queued, as long
    // as this is called on the context's thread).
    void discard(RequestId id);
    // Any thread: cancel() for every request in progress.
    void cancelAll();

    // Requests sent and not yet handed back.
    int inProgress() const;

    // Any thread. This engine's own limits, read when a request is sent: 0 (the default) uses
    // the program's limits (net/limits.h) at that moment.
    void setTransferTimeoutMs(int ms);
    void setOverallTimeoutMs(int ms);
    // Any thread. The User-Agent of requests sent afterwards that name none; empty (the
    // default) is defaultUserAgent().
    void setUserAgent(const QByteArray &userAgent);
    // What a request that names no User-Agent is sent with.
    QByteArray userAgent() const;

    // The User-Agent of a request that names none.
    static QByteArray defaultUserAgent();

    // Any thread. The politeness of requests sent afterwards (see Politeness).
    void setPoliteness(const Politeness &politeness);
    Politeness politeness() const;
    // Any thread. The least gap between two requests to `host` (lower case), for requests sent
    // afterwards, when longer than the politeness's own: a crawl's Crawl-delay. 0 removes it.
    void setHostDelayMs(const QString &host, int ms);

    // Tests and benchmarks: trust the certificates in this file instead of the system store
    // (empty: the system store again). Applies to requests sent afterwards.
    static void setCaFile(const QString &path);
    // Tests and benchmarks: "host:port:address" entries that replace name lookups (curl's
    // resolve list), so that a second host name reaches the loopback test server. Applies to
    // requests sent afterwards; empty: names are looked up again.
    static void setHostAddresses(const QList<QByteArray> &entries);

private:
    std::unique_ptr<NetworkLoop> loop;
    std::shared_ptr<RequestBook> book;  // shared with the handlers posted and the watches
    std::thread thread;

    mutable std::mutex settingsMutex;
    // The engine's own settings, guarded by settingsMutex: 0 and empty mean the program's.
    int ownTransferTimeoutMs = 0;
    int ownOverallTimeoutMs = 0;
    QByteArray ownUserAgent;
    Politeness ownPoliteness;
    std::map<QString, int> hostDelays;  // lower-case host: ms
};

} // namespace Net
