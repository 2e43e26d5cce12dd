/*
 * Callers on many threads hand requests in here, and one network thread for each engine carries
 * them out. send() merges the request with the engine's settings and the process-wide ones into a
 * Transfer and submits it to the RequestBook, whose callback wakes the NetworkLoop. Settings are
 * copied at that moment, so a later change leaves requests already sent as they were. Two locks
 * guard them: settingsMutex for one engine's values, caFileMutex for the values all engines share.
 */
#include "net/httpengine.h"

#include "net/limits.h"
#include "net/networkloop.h"
#include "net/requestbook.h"
#include "net/transfer.h"

#include <QUrl>

#include <algorithm>

namespace Net {

namespace {

// A browser-like agent for requests that name none.
const char kUserAgent[] = "Mozilla/5.0";

std::mutex caFileMutex;
QByteArray caFile;              // empty: the system store

QByteArray currentCaFile()
{
    std::lock_guard<std::mutex> lock(caFileMutex);
    return caFile;
}

QList<QByteArray> hostAddresses;   // under caFileMutex

QList<QByteArray> currentHostAddresses()
{
    std::lock_guard<std::mutex> lock(caFileMutex);
    return hostAddresses;
}

// retryBaseMs is not asked about: it only sets the length of a backoff, and without retries there
// is none.
bool holdsBack(const Politeness &politeness)
{
    return politeness.perHost > 0 || politeness.hostDelayMs > 0 || politeness.retries > 0;
}

} // namespace

// The loop is made before the book, whose callback holds a plain pointer to it. The thread starts
// in the body, when the members it works with are all built.
HttpEngine::HttpEngine()
    : loop(std::make_unique<NetworkLoop>()),
      book(std::make_shared<RequestBook>([network = loop.get()] { network->wake(); }))
{
    thread = std::thread([network = loop.get(), requests = book.get()] {
        network->run(requests);
    });
}

HttpEngine::~HttpEngine()
{
    // Closing the book is what lets run() return; a join before it would wait without end.
    book->close();
    thread.join();
    loop.reset();           // frees curl's handles once no transfer uses them
}

RequestId HttpEngine::send(const Request &request, QObject *context, ResponseHandler done)
{
    return send(request, context, std::move(done), WaitHandler());
}

RequestId HttpEngine::send(const Request &request, QObject *context, ResponseHandler done,
                           WaitHandler waiting)
{
    int transferTimeoutMs = 0;
    int overallTimeoutMs = 0;
    QByteArray agent;
    Politeness politeness;
    QString host;
    {
        // One lock for the whole reading, so that a request gets settings that belong together
        // even while another thread changes them.
        std::lock_guard<std::mutex> lock(settingsMutex);
        // The local variable hides the function of the same name, hence the Net:: before the call.
        transferTimeoutMs = ownTransferTimeoutMs > 0 ? ownTransferTimeoutMs
                                                     : Net::transferTimeoutMs();
        overallTimeoutMs = ownOverallTimeoutMs > 0 ? ownOverallTimeoutMs
                                                   : Net::overallTimeoutMs();
        agent = ownUserAgent;
        politeness = ownPoliteness;
        // The address is parsed only when a setting may need the host; otherwise `host` stays
        // empty.
        if (holdsBack(politeness) || !hostDelays.empty()) {
            // The host name as in the address: "127.0.0.1" and "localhost" are two hosts.
            host = QUrl(request.address, QUrl::TolerantMode).host().toLower();
            // The longer gap wins: with 500 ms in the politeness, an entry of 2000 gives 2000 and
            // one of 200 leaves 500.
            if (const auto found = hostDelays.find(host); found != hostDelays.end())
                politeness.hostDelayMs = std::max(politeness.hostDelayMs, found->second);
        }
    }
    auto transfer = std::make_unique<Transfer>(request, std::move(done), transferTimeoutMs,
                                               overallTimeoutMs);
    // The request's own agent comes first, then the engine's, then the built-in one.
    if (transfer->request.userAgent.isEmpty())
        transfer->request.userAgent = agent.isEmpty() ? defaultUserAgent() : agent;
    transfer->caFile = currentCaFile();
    transfer->hostAddresses = currentHostAddresses();
    transfer->politeness = politeness;
    transfer->host = host;
    transfer->waiting = std::move(waiting);
    return book->submit(std::move(transfer), context);
}

void HttpEngine::cancel(RequestId id)
{
    book->cancel(id);
}

void HttpEngine::discard(RequestId id)
{
    book->discard(id);
}

void HttpEngine::cancelAll()
{
    book->cancelAll();
}

int HttpEngine::inProgress() const
{
    return book->inProgress();
}

void HttpEngine::setTransferTimeoutMs(int ms)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    // A negative limit is stored as 0, which send() reads as "use the program's".
    ownTransferTimeoutMs = std::max(ms, 0);
}

void HttpEngine::setOverallTimeoutMs(int ms)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    ownOverallTimeoutMs = std::max(ms, 0);
}

void HttpEngine::setUserAgent(const QByteArray &userAgent)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    ownUserAgent = userAgent;
}

QByteArray HttpEngine::userAgent() const
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    return ownUserAgent.isEmpty() ? defaultUserAgent() : ownUserAgent;
}

void HttpEngine::setPoliteness(const Politeness &politeness)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    // Negative values become 0, which switches the limit, the gap or the retries off; a base of 0
    // stands for kDefaultRetryBaseMs.
    ownPoliteness.perHost = std::max(politeness.perHost, 0);
    ownPoliteness.hostDelayMs = std::max(politeness.hostDelayMs, 0);
    ownPoliteness.retries = std::max(politeness.retries, 0);
    ownPoliteness.retryBaseMs = std::max(politeness.retryBaseMs, 0);
}

Politeness HttpEngine::politeness() const
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    return ownPoliteness;
}

void HttpEngine::setHostDelayMs(const QString &host, int ms)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    // Only positive gaps are stored, so an empty map means that no host has one. The key is lower
    // case because send() looks it up that way.
    if (ms > 0)
        hostDelays[host.toLower()] = ms;
    else
        hostDelays.erase(host.toLower());
}

QByteArray HttpEngine::defaultUserAgent()
{
    return QByteArray(kUserAgent);
}

void HttpEngine::setCaFile(const QString &path)
{
    std::lock_guard<std::mutex> lock(caFileMutex);
    caFile = path.toLocal8Bit();
}

void HttpEngine::setHostAddresses(const QList<QByteArray> &entries)
{
    std::lock_guard<std::mutex> lock(caFileMutex);
    hostAddresses = entries;
}

} // namespace Net
