#include "net/httpengine.h"

#include "net/limits.h"
#include "net/networkloop.h"
#include "net/requestbook.h"
#include "net/transfer.h"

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

} // namespace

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
    book->close();
    thread.join();
    loop.reset();           // frees curl's handles once no transfer uses them
}

RequestId HttpEngine::send(const Request &request, QObject *context, ResponseHandler done)
{
    int transferTimeoutMs = 0;
    int overallTimeoutMs = 0;
    QByteArray agent;
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        transferTimeoutMs = ownTransferTimeoutMs > 0 ? ownTransferTimeoutMs
                                                     : Net::transferTimeoutMs();
        overallTimeoutMs = ownOverallTimeoutMs > 0 ? ownOverallTimeoutMs
                                                   : Net::overallTimeoutMs();
        agent = ownUserAgent;
    }
    auto transfer = std::make_unique<Transfer>(request, std::move(done), transferTimeoutMs,
                                               overallTimeoutMs);
    if (transfer->request.userAgent.isEmpty())
        transfer->request.userAgent = agent.isEmpty() ? defaultUserAgent() : agent;
    transfer->caFile = currentCaFile();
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

QByteArray HttpEngine::defaultUserAgent()
{
    return QByteArray(kUserAgent);
}

void HttpEngine::setCaFile(const QString &path)
{
    std::lock_guard<std::mutex> lock(caFileMutex);
    caFile = path.toLocal8Bit();
}

} // namespace Net
