#pragma once

#include "net/httpengine.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>

#include <curl/curl.h>

namespace Net {

// One request on its way: its curl easy handle, what has arrived of its answer, its time
// limits. Made on the sender's thread; once sent, only the network thread touches it. It never
// knows the requester's context: the engine's RequestBook keeps that.
struct Transfer
{
    using Clock = std::chrono::steady_clock;

    Transfer(const Request &request, ResponseHandler done, int transferTimeoutMs,
             int overallTimeoutMs);
    ~Transfer();
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    // Reads the address into `url` and the response's url, and starts the clocks. Returns why
    // it cannot go out, in words; empty when it can.
    QString readAddress();
    // Makes the easy handle and sets every option, sharing `share` (may be null) and sending
    // `headers`. Returns why the request cannot go out, in words; empty when it can.
    QString prepare(CURLSH *share, curl_slist *headers);
    // A transfer that failed on a reused connection before a status line arrived is sent once
    // more; a timeout or a transfer already sent twice is not.
    bool retryable(CURLcode code) const;
    // Makes the transfer ready to go out again on a connection of its own. Returns why it
    // cannot, in words; empty when it can.
    QString prepareRetry();
    // Reads what the finished transfer came to into `response` (status, connections, timings).
    // Returns why no whole answer arrived; empty when one did.
    QString readOutcome(CURLcode code);
    // Ends the response: with `error` empty it is complete; otherwise only the size stays.
    void end(const QString &error, bool cancelled);

    // The same request again, for attempt `attempt` + 1, with a fresh handle; `done` and
    // `waiting` move to it and this transfer's answer becomes its `previous`.
    std::unique_ptr<Transfer> nextAttempt();

    Clock::time_point stallAt() const;
    Clock::time_point endAt() const;

    RequestId id = 0;
    Request request;                // its User-Agent filled in by the engine
    QByteArray caFile;              // trusted instead of the system store; empty: the store
    QList<QByteArray> hostAddresses; // curl's resolve list; empty: names looked up
    Politeness politeness;          // the host's gap includes its own (a Crawl-delay)
    QString host;                   // lower case; filled in only when politeness holds back
    WaitHandler waiting;            // may be empty
    int attempt = 1;
    bool transient = false;         // failed in a way another attempt may mend
    bool waitAnnounced = false;     // the requester was told it waits
    // The answer of the attempt before, kept while this one waits to go out.
    bool hasPrevious = false;
    Response previous;
    ResponseHandler done;
    CURL *easy = nullptr;
    curl_slist *ownHeaders = nullptr;   // the request's header lines with the program's own
    Response response;
    QByteArray url;                 // fully encoded, as handed to curl
    bool https = false;
    int transferTimeoutMs = 0;
    int overallTimeoutMs = 0;
    Clock::time_point started;
    Clock::time_point lastActivity;
    // The blank line after the last answer's headers has arrived. A connection closed inside
    // the headers ends the transfer without an error from curl, yet it is no whole answer.
    bool headerEnded = false;
    bool statusSeen = false;        // a status line has arrived
    bool retried = false;           // sent again on a fresh connection
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist *resolve = nullptr;

private:
    // The headers to send: `shared` alone, or with the request's own lines in ownHeaders.
    // Null when out of memory.
    curl_slist *headerList(curl_slist *shared);

    static size_t onBody(char *data, size_t size, size_t count, void *user);
    static size_t onHeader(char *data, size_t size, size_t count, void *user);
};

} // namespace Net
