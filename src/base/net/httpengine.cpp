#include "net/httpengine.h"

#include "net/limits.h"

#include <QMetaObject>
#include <QObject>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <curl/curl.h>

namespace Net {

namespace {

using Clock = std::chrono::steady_clock;

// Sent with every request: a browser-like agent, and the body asked for as it is stored, so the
// size column is the length as sent and nothing gets inflated.
const char kUserAgent[] = "Mozilla/5.0";
const char kAcceptEncoding[] = "Accept-Encoding: identity";
const char kAcceptLanguage[] = "Accept-Language: en-US,*";

std::mutex caFileMutex;
QByteArray caFile;              // empty: the system store

QByteArray currentCaFile()
{
    std::lock_guard<std::mutex> lock(caFileMutex);
    return caFile;
}

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString seconds(int ms)
{
    if (ms % 1000 == 0)
        return QString::number(ms / 1000);
    return QString::number(ms / 1000.0, 'f', 1);
}

bool startsWithNoCase(const char *data, size_t size, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    return size >= n && qstrnicmp(data, prefix, uint(n)) == 0;
}

} // namespace

QString stalledReason(int transferTimeoutMs)
{
    return QStringLiteral("timed out after %1 s without data").arg(seconds(transferTimeoutMs));
}

QString overallReason(int overallTimeoutMs)
{
    if (overallTimeoutMs % 60000 == 0) {
        const int minutes = overallTimeoutMs / 60000;
        return QStringLiteral("timed out after %1 %2 in all")
            .arg(minutes)
            .arg(minutes == 1 ? QStringLiteral("minute") : QStringLiteral("minutes"));
    }
    return QStringLiteral("timed out after %1 s in all").arg(seconds(overallTimeoutMs));
}

QString failureReason(int curlCode, qint64 bodyBytes, int osErrno)
{
    switch (CURLcode(curlCode)) {
    case CURLE_OK:
        return QString();
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("not an http or https address");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("not a valid address");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("name not resolved");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("proxy name not resolved");
    case CURLE_COULDNT_CONNECT:
        if (osErrno == ECONNREFUSED)
            return QStringLiteral("connection refused");
        if (osErrno == ENETUNREACH || osErrno == EHOSTUNREACH)
            return QStringLiteral("host unreachable");
        return QStringLiteral("could not connect");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("TLS certificate not trusted");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("TLS handshake failed");
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("TLS certificate store not readable");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("connection closed without an answer");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("not an HTTP answer");
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return QStringLiteral("HTTP/2 stream broken off after %1 bytes").arg(bodyBytes);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return QStringLiteral("broken off after %1 bytes").arg(bodyBytes);
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("out of memory");
    default:
        return QString::fromUtf8(curl_easy_strerror(CURLcode(curlCode)));
    }
}

// One request on its way. Only the network thread touches it once it has been handed over,
// except `live`, which the requester's thread clears through discard().
struct HttpEngine::Transfer
{
    RequestId id = 0;
    Request request;
    QObject *context = nullptr;
    ResponseHandler done;
    std::shared_ptr<std::atomic<bool>> live = std::make_shared<std::atomic<bool>>(true);

    CURL *easy = nullptr;
    Response response;
    QByteArray url;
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

    // A transfer that failed on a reused connection before a status line arrived is sent once
    // more; a timeout or a transfer already sent twice is not.
    bool retryable(CURLcode code) const
    {
        if (code == CURLE_OK || code == CURLE_OPERATION_TIMEDOUT || retried || statusSeen)
            return false;
        long connects = 0;
        curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
        return connects == 0;
    }

    ~Transfer()
    {
        if (easy)
            curl_easy_cleanup(easy);
    }

    static size_t onBody(char *data, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<Transfer *>(user);
        const size_t n = size * count;
        self->lastActivity = Clock::now();
        self->response.size += qint64(n);
        const qint64 room = Net::kMaxKeptBody - self->response.body.size();
        if (room > 0)
            self->response.body.append(data, int(std::min<qint64>(room, qint64(n))));
        return n;
    }

    // Header lines of every answer on the way (a 100 Continue first, say): a status line starts
    // a new answer, so only the final answer's values remain.
    static size_t onHeader(char *data, size_t size, size_t count, void *user)
    {
        auto *self = static_cast<Transfer *>(user);
        const size_t n = size * count;
        self->lastActivity = Clock::now();
        if ((n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n'))
            self->headerEnded = true;   // trailers after the body leave it so
        if (startsWithNoCase(data, n, "HTTP/")) {
            self->statusSeen = true;
            self->headerEnded = false;
            self->response.contentType.clear();
            self->response.location.clear();
        } else if (startsWithNoCase(data, n, "content-type:")) {
            append(&self->response.contentType, data + 13, n - 13);
        } else if (startsWithNoCase(data, n, "location:")) {
            append(&self->response.location, data + 9, n - 9);
        }
        return n;
    }

    // A header given twice reads as both values joined by ", ".
    static void append(QByteArray *value, const char *data, size_t size)
    {
        const QByteArray text = QByteArray(data, int(size)).trimmed();
        if (!value->isEmpty())
            value->append(", ");
        value->append(text);
    }
};

struct HttpEngine::Shared
{
    struct Pending
    {
        Command command;
        RequestId id;
        std::unique_ptr<Transfer> transfer;
    };

    mutable std::mutex mutex;
    std::vector<Pending> pending;       // guarded by mutex
    // Every request sent and not handed back, with the flag its handler checks; guarded by
    // mutex. The network thread posts a handler only under the mutex while the request is here.
    std::map<RequestId, std::shared_ptr<std::atomic<bool>>> open;
    // Handlers posted and not yet run, with their flags, so that discard() and the destructor
    // still reach them; guarded by mutex.
    std::map<RequestId, std::shared_ptr<std::atomic<bool>>> queued;
    RequestId lastId = 0;
    bool stopping = false;
    // The engine's own settings, guarded by mutex: 0 and empty mean the program's.
    int transferTimeoutMs = 0;
    int overallTimeoutMs = 0;
    QByteArray userAgent;
    CURLM *multi = nullptr;             // set before the thread starts, freed after it ends
};

HttpEngine::HttpEngine()
    : shared(std::make_shared<Shared>())
{
    initCurlOnce();
    shared->multi = curl_multi_init();
    // Idle connections are kept for later requests even while few transfers run (curl's own
    // default keeps four per transfer in progress, so a pause for parsing would close them).
    curl_multi_setopt(shared->multi, CURLMOPT_MAXCONNECTS, 64L);
    thread = std::thread([this] { run(); });
}

HttpEngine::~HttpEngine()
{
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->stopping = true;
        for (auto &entry : shared->open)
            *entry.second = false;
        shared->open.clear();
        for (auto &entry : shared->queued)
            *entry.second = false;
        shared->queued.clear();
    }
    curl_multi_wakeup(shared->multi);
    thread.join();
    curl_multi_cleanup(shared->multi);
}

RequestId HttpEngine::send(const Request &request, QObject *context, ResponseHandler done)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->request = request;
    transfer->context = context;
    transfer->done = std::move(done);
    RequestId id = 0;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        transfer->transferTimeoutMs = shared->transferTimeoutMs > 0
                                          ? shared->transferTimeoutMs
                                          : Net::transferTimeoutMs();
        transfer->overallTimeoutMs = shared->overallTimeoutMs > 0
                                         ? shared->overallTimeoutMs
                                         : Net::overallTimeoutMs();
        if (transfer->request.userAgent.isEmpty())
            transfer->request.userAgent = shared->userAgent;
        id = ++shared->lastId;
        transfer->id = id;
        shared->open.emplace(id, transfer->live);
        shared->pending.push_back({Command::Send, id, std::move(transfer)});
    }
    curl_multi_wakeup(shared->multi);
    return id;
}

void HttpEngine::enqueue(Command command, RequestId id, std::unique_ptr<Transfer> transfer)
{
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (command == Command::Discard) {
            const auto found = shared->open.find(id);
            if (found != shared->open.end()) {
                *found->second = false;
                shared->open.erase(found);
            }
            const auto posted = shared->queued.find(id);
            if (posted != shared->queued.end()) {
                *posted->second = false;
                shared->queued.erase(posted);
            }
        }
        shared->pending.push_back({command, id, std::move(transfer)});
    }
    curl_multi_wakeup(shared->multi);
}

void HttpEngine::cancel(RequestId id)
{
    enqueue(Command::Cancel, id, nullptr);
}

void HttpEngine::discard(RequestId id)
{
    enqueue(Command::Discard, id, nullptr);
}

void HttpEngine::cancelAll()
{
    std::vector<RequestId> ids;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        for (const auto &entry : shared->open)
            ids.push_back(entry.first);
    }
    for (RequestId id : ids)
        cancel(id);
}

int HttpEngine::inProgress() const
{
    std::lock_guard<std::mutex> lock(shared->mutex);
    return int(shared->open.size());
}

void HttpEngine::setTransferTimeoutMs(int ms)
{
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->transferTimeoutMs = std::max(ms, 0);
}

void HttpEngine::setOverallTimeoutMs(int ms)
{
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->overallTimeoutMs = std::max(ms, 0);
}

void HttpEngine::setUserAgent(const QByteArray &userAgent)
{
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->userAgent = userAgent;
}

QByteArray HttpEngine::userAgent() const
{
    std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->userAgent.isEmpty() ? defaultUserAgent() : shared->userAgent;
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

// The network thread: hands new requests to curl, drives every transfer, enforces the two time
// limits and hands each finished transfer back.
void HttpEngine::run()
{
    CURLM *multi = shared->multi;
    // DNS answers and TLS sessions shared by every transfer; connections are shared by the
    // multi handle itself. Only this thread uses the share, so it needs no lock callbacks.
    CURLSH *share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, kAcceptEncoding);
    headers = curl_slist_append(headers, kAcceptLanguage);

    std::map<RequestId, std::unique_ptr<Transfer>> active;

    // Hands the response to the requester's thread, unless it was discarded meanwhile.
    const auto deliver = [this](std::unique_ptr<Transfer> transfer) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        const auto found = shared->open.find(transfer->id);
        if (found == shared->open.end())
            return;                     // discarded, or the engine is going
        shared->open.erase(found);
        if (!*transfer->live || !transfer->context)
            return;
        shared->queued.emplace(transfer->id, transfer->live);
        QMetaObject::invokeMethod(
            transfer->context,
            [done = std::move(transfer->done), response = std::move(transfer->response),
             live = transfer->live, owner = std::weak_ptr<Shared>(shared), id = transfer->id] {
                if (const std::shared_ptr<Shared> engine = owner.lock()) {
                    std::lock_guard<std::mutex> lock(engine->mutex);
                    engine->queued.erase(id);
                }
                if (*live)
                    done(response);
            },
            Qt::QueuedConnection);
    };

    const auto finish = [&](RequestId id, const QString &error, bool cancelled) {
        const auto found = active.find(id);
        if (found == active.end())
            return;
        std::unique_ptr<Transfer> transfer = std::move(found->second);
        active.erase(found);
        curl_multi_remove_handle(multi, transfer->easy);
        Response &response = transfer->response;
        response.cancelled = cancelled;
        response.error = error;
        response.complete = error.isEmpty();
        if (!response.complete) {
            // Only what a whole answer says counts; keep the size for the reason text alone.
            response.status = 0;
            response.contentType.clear();
            response.location.clear();
            response.body.clear();
        }
        deliver(std::move(transfer));
    };

    const auto start = [&](std::unique_ptr<Transfer> transfer) {
        Transfer *t = transfer.get();
        const QUrl url(t->request.address, QUrl::TolerantMode);
        t->url = url.toString(QUrl::FullyEncoded).toUtf8();
        t->response.url = QString::fromUtf8(t->url);
        t->started = t->lastActivity = Clock::now();
        const QString scheme = url.scheme().toLower();
        const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        if (web && url.host().isEmpty()) {
            // curl would take the first path segment of "http:///path" for a host name.
            t->response.error = failureReason(CURLE_URL_MALFORMAT, 0, 0);
            deliver(std::move(transfer));
            return;
        }
        CURL *easy = t->easy = curl_easy_init();
        if (!easy) {
            t->response.error = failureReason(CURLE_OUT_OF_MEMORY, 0, 0);
            deliver(std::move(transfer));
            return;
        }
        curl_easy_setopt(easy, CURLOPT_URL, t->url.constData());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, t);
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
        // Over TLS, a second request to a host whose first connection is still in its handshake
        // waits to learn whether that one multiplexes (HTTP/2) instead of opening another. Not
        // over plain HTTP: there curl learns it only from the first answer, so requests would
        // go one at a time behind a slow page.
        if (web && scheme == QLatin1String("https"))
            curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, t->request.userAgent.isEmpty()
                                                      ? kUserAgent
                                                      : t->request.userAgent.constData());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, t);
        // The CA store is read once and kept for every later handshake.
        curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 24L * 60 * 60);
        const QByteArray ca = currentCaFile();
        if (!ca.isEmpty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, ca.constData());
        if (t->request.method == Method::Head)
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        // Both limits are enforced below; curl's own overall limit backs them up.
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(t->overallTimeoutMs) + 1000);
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            t->response.error = failureReason(CURLE_OUT_OF_MEMORY, 0, 0);
            deliver(std::move(transfer));
            return;
        }
        active.emplace(t->id, std::move(transfer));
    };

    for (;;) {
        std::vector<Shared::Pending> work;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->stopping)
                break;
            work.swap(shared->pending);
        }
        for (Shared::Pending &item : work) {
            if (item.command == Command::Send) {
                start(std::move(item.transfer));
            } else {
                finish(item.id, QStringLiteral("cancelled"), true);
            }
        }

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer *t = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
            const CURLcode code = message->data.result;
            if (t->retryable(code)) {
                // A kept-alive connection that failed before any answer began (closed by the
                // server meanwhile, or holding bytes of an earlier answer): once more on a
                // connection of its own.
                curl_multi_remove_handle(multi, t->easy);
                t->retried = true;
                t->response.body.clear();
                t->response.size = 0;
                t->response.contentType.clear();
                t->response.location.clear();
                t->headerEnded = false;
                t->lastActivity = Clock::now();
                curl_easy_setopt(t->easy, CURLOPT_FRESH_CONNECT, 1L);
                if (curl_multi_add_handle(multi, t->easy) == CURLM_OK)
                    continue;
                finish(t->id, failureReason(CURLE_OUT_OF_MEMORY, 0, 0), false);
                continue;
            }
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            long connects = 0;
            curl_easy_getinfo(t->easy, CURLINFO_NUM_CONNECTS, &connects);
            long osErrno = 0;
            curl_easy_getinfo(t->easy, CURLINFO_OS_ERRNO, &osErrno);
            long requestBytes = 0;
            curl_easy_getinfo(t->easy, CURLINFO_REQUEST_SIZE, &requestBytes);
            Timings &timings = t->response.timings;
            curl_off_t value = 0;
            if (curl_easy_getinfo(t->easy, CURLINFO_NAMELOOKUP_TIME_T, &value) == CURLE_OK)
                timings.nameLookupUs = value;
            if (curl_easy_getinfo(t->easy, CURLINFO_CONNECT_TIME_T, &value) == CURLE_OK)
                timings.connectUs = value;
            if (curl_easy_getinfo(t->easy, CURLINFO_APPCONNECT_TIME_T, &value) == CURLE_OK)
                timings.tlsUs = value;
            if (curl_easy_getinfo(t->easy, CURLINFO_STARTTRANSFER_TIME_T, &value) == CURLE_OK)
                timings.firstByteUs = value;
            if (curl_easy_getinfo(t->easy, CURLINFO_TOTAL_TIME_T, &value) == CURLE_OK)
                timings.totalUs = value;
            t->response.connectionsOpened = int(connects);
            t->response.status = code == CURLE_OK ? int(status) : 0;
            QString error;
            if (code == CURLE_OPERATION_TIMEDOUT)
                error = overallReason(t->overallTimeoutMs);
            else if (code == CURLE_UNSUPPORTED_PROTOCOL && requestBytes > 0)
                error = QStringLiteral("not an HTTP answer");   // no status line: "HTTP/0.9"
            else if (code != CURLE_OK)
                error = failureReason(code, t->response.size, int(osErrno));
            else if (status == 0)
                error = QStringLiteral("not an HTTP answer");
            else if (!t->headerEnded)
                error = failureReason(CURLE_PARTIAL_FILE, t->response.size, 0);
            finish(t->id, error, false);
        }

        // The two limits, and how long to sleep until the nearest of them.
        const Clock::time_point now = Clock::now();
        std::chrono::milliseconds wait(1000);
        std::vector<std::pair<RequestId, QString>> expired;
        for (const auto &entry : active) {
            const Transfer &t = *entry.second;
            const auto stallAt = t.lastActivity + std::chrono::milliseconds(t.transferTimeoutMs);
            const auto endAt = t.started + std::chrono::milliseconds(t.overallTimeoutMs);
            if (now >= endAt) {
                expired.emplace_back(t.id, overallReason(t.overallTimeoutMs));
            } else if (now >= stallAt) {
                expired.emplace_back(t.id, stalledReason(t.transferTimeoutMs));
            } else {
                const auto next = std::min(stallAt, endAt);
                wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          next - now) + std::chrono::milliseconds(1));
            }
        }
        for (const auto &entry : expired)
            finish(entry.first, entry.second, false);
        if (!expired.empty())
            continue;

        curl_multi_poll(multi, nullptr, 0, int(wait.count()), nullptr);
    }

    for (auto &entry : active)
        curl_multi_remove_handle(multi, entry.second->easy);
    active.clear();
    curl_share_cleanup(share);
    curl_slist_free_all(headers);
}

} // namespace Net
