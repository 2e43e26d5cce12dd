#pragma once

#include "net/hostgate.h"
#include "net/httpengine.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include <curl/curl.h>

namespace Net {

class RequestBook;
struct Transfer;

// The network side of the engine: one curl multi handle, with the share for DNS answers and
// TLS sessions and the program's request headers, driving every transfer the book hands over,
// enforcing the two time limits and handing each finished transfer back. Transfers whose host
// may not have them yet (its per-host limit, its gap, a backoff) wait in its HostGate, and so
// do those the retry rule (net/retrypolicy.h) sends again; their requesters are told. Made and destroyed on
// the engine's thread; run() is the network thread; wake() may be called from any thread.
//
// Whatever libcurl refuses or fails at ends the requests it concerns with the reason in words,
// so the loop never stops serving and never leaves a request without its answer.
class NetworkLoop
{
public:
    NetworkLoop();
    ~NetworkLoop();                     // once run() has returned
    NetworkLoop(const NetworkLoop &) = delete;
    NetworkLoop &operator=(const NetworkLoop &) = delete;

    // Until `book` is closed.
    void run(RequestBook *book);
    // Any thread: run() looks at its commands soon.
    void wake();

private:
    // A transfer the book handed over: out now, or kept by the gate until its host may.
    void admit(std::unique_ptr<Transfer> transfer);
    void start(std::unique_ptr<Transfer> transfer);
    void finish(RequestId id, const QString &error, bool cancelled);
    // Ends a cancelled or discarded request that the gate keeps; false when it keeps none.
    bool endKept(RequestId id, bool discarded);
    // After a finished attempt: kept for another when the retry rule says so (true).
    bool retryLater(std::unique_ptr<Transfer> *transfer);
    // Starts what the gate lets go now and lowers `wait` to its next time.
    void releaseKept(std::chrono::milliseconds *wait);
    void tellWaiting(Transfer *transfer, bool waiting);
    void handBack(std::unique_ptr<Transfer> transfer);
    // curl_multi_perform, and what it finished. Returns libcurl's failure; CURLM_OK when none.
    CURLMcode drive();
    void done(Transfer *transfer, CURLcode code);
    // Ends the transfers past one of their limits, or says how long to wait for the nearest.
    bool endExpired(std::chrono::milliseconds *wait);
    void endAll(const QString &reason);
    // Sleeps until there is work or `wait` has passed.
    void sleep(std::chrono::milliseconds wait);

    RequestBook *book = nullptr;
    CURLM *multi = nullptr;
    CURLSH *share = nullptr;            // null: each transfer has its own caches
    curl_slist *headers = nullptr;
    QString broken;                     // why no request can go out; empty when set up
    std::map<RequestId, std::unique_ptr<Transfer>> active;
    HostGate gate;
    std::mt19937 jitter{std::random_device{}()};

    // The wait when curl_multi_poll cannot be used (no multi handle, or it failed).
    std::mutex wakeMutex;
    std::condition_variable woken;
    bool wakeRequested = false;
};

} // namespace Net
