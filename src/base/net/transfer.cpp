/*
 * Carries one HTTP request through libcurl and gathers its answer. readAddress() must come before
 * prepare(), which hands the encoded address to a new easy handle; while that runs, onHeader() and
 * onBody() fill `response` and move `lastActivity`. Afterwards retryable() and prepareRetry() may
 * send the same handle out once more, or readOutcome() turns curl's result into a reason that
 * end() stores. nextAttempt() instead starts a new Transfer and hands the old answer on to it.
 */
#include "net/transfer.h"

#include "net/limits.h"
#include "net/reasons.h"
#include "net/retrypolicy.h"

#include <QUrl>

#include <algorithm>
#include <cstring>

namespace Net {

namespace {

// The only schemes a request goes out with.
const char kProtocols[] = "http,https";

bool startsWithNoCase(const char *data, size_t size, const char *prefix)
{
    // The length is checked first because libcurl's header data is not null-terminated: a line
    // shorter than the prefix must not be read past its end.
    const size_t n = std::strlen(prefix);
    return size >= n && qstrnicmp(data, prefix, uint(n)) == 0;
}

// A header given twice reads as both values joined by ", ".
void appendValue(QByteArray *value, const char *data, size_t size)
{
    const QByteArray text = QByteArray(data, int(size)).trimmed();
    if (!value->isEmpty())
        value->append(", ");
    value->append(text);
}

} // namespace

Transfer::Transfer(const Request &request, ResponseHandler done, int transferTimeoutMs,
                   int overallTimeoutMs)
    : request(request),
      done(std::move(done)),
      transferTimeoutMs(transferTimeoutMs),
      overallTimeoutMs(overallTimeoutMs)
{
}

Transfer::~Transfer()
{
    // The handle goes first: libcurl keeps pointers to the header and resolve lists instead of
    // copying them, so they must outlive it. The shared header list is not freed here, as it
    // belongs to the caller.
    if (easy)
        curl_easy_cleanup(easy);
    curl_slist_free_all(ownHeaders);
    curl_slist_free_all(resolve);
}

curl_slist *Transfer::headerList(curl_slist *shared)
{
    if (request.headers.isEmpty())
        return shared;
    const auto nameOf = [](const QByteArray &line) {
        const int colon = line.indexOf(':');
        return (colon < 0 ? line : line.left(colon)).trimmed().toLower();
    };
    QList<QByteArray> names;
    for (const QByteArray &line : qAsConst(request.headers))
        names << nameOf(line);
    QList<QByteArray> lines;
    for (const curl_slist *item = shared; item; item = item->next) {
        const QByteArray line(item->data);
        if (!names.contains(nameOf(line)))
            lines << line;
    }
    lines << request.headers;
    for (const QByteArray &line : qAsConst(lines)) {
        // curl_slist_append() copies the text and returns null on failure, leaving the list as it
        // was. Storing the result in `ownHeaders` at each step lets the destructor free a list
        // built only in part.
        curl_slist *longer = curl_slist_append(ownHeaders, line.constData());
        if (!longer)
            return nullptr;
        ownHeaders = longer;
    }
    return ownHeaders;
}

// Afterwards this transfer has given away its handler and its response, so neither may be used
// from here again. The new one starts with no easy handle, no address read and `retried` false: it
// needs readAddress() and prepare() before it can go out.
std::unique_ptr<Transfer> Transfer::nextAttempt()
{
    auto next = std::make_unique<Transfer>(request, std::move(done), transferTimeoutMs,
                                           overallTimeoutMs);
    next->id = id;
    next->caFile = caFile;
    next->hostAddresses = hostAddresses;
    next->politeness = politeness;
    next->host = host;
    next->waiting = std::move(waiting);
    next->attempt = attempt + 1;
    next->hasPrevious = true;
    next->previous = std::move(response);
    return next;
}

QString Transfer::readAddress()
{
    const QUrl address(request.address, QUrl::TolerantMode);
    url = address.toString(QUrl::FullyEncoded).toUtf8();
    response.url = QString::fromUtf8(url);
    // Both limits count from this moment, so name lookup and connecting use up the stall time too
    // until the first header or body data arrives.
    started = lastActivity = Clock::now();
    const QString scheme = address.scheme().toLower();
    https = scheme == QLatin1String("https");
    if ((https || scheme == QLatin1String("http")) && address.host().isEmpty()) {
        // curl would take the first path segment of "http:///path" for a host name.
        return failureReason(CURLE_URL_MALFORMAT, 0, 0);
    }
    return QString();
}

QString Transfer::prepare(CURLSH *share, curl_slist *headers)
{
    easy = curl_easy_init();
    if (!easy)
        return failureReason(CURLE_OUT_OF_MEMORY, 0, 0);

    // What every request must keep: refused, the request does not go out.
    CURLcode refused = CURLE_OK;
    const char *refusedWhat = nullptr;
    // Keeps only the first refusal and lets the remaining options be set. The result is looked at
    // once, after the last required option, so each call that must succeed has to stand before
    // that check.
    const auto require = [&refused, &refusedWhat](CURLcode code, const char *what) {
        if (code != CURLE_OK && refused == CURLE_OK) {
            refused = code;
            refusedWhat = what;
        }
    };
    // An address longer than libcurl takes is no valid address, as it always read.
    const CURLcode urlCode = curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    if (urlCode == CURLE_OUT_OF_MEMORY)
        return failureReason(urlCode, 0, 0);
    if (urlCode != CURLE_OK)
        return failureReason(CURLE_URL_MALFORMAT, 0, 0);
    // The handle and its callbacks hold this object's address, so the Transfer must stay in place
    // until the handle is cleaned up.
    require(curl_easy_setopt(easy, CURLOPT_PRIVATE, this), "transfer's own data");
    require(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L), "signal-free mode");
    require(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols), "protocol list");
    // A redirect is delivered as an answer with its Location, so the next hop becomes a request of
    // its own, with its headers and cookie file chosen anew.
    require(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L), "redirect rule");
    require(curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.constData()),
            "User-Agent");
    curl_slist *sent = headerList(headers);
    if (!sent)
        return failureReason(CURLE_OUT_OF_MEMORY, 0, 0);
    require(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, sent), "request headers");
    require(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer), "error buffer");
    require(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody), "body reader");
    require(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this), "body reader");
    require(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader),
            "header reader");
    require(curl_easy_setopt(easy, CURLOPT_HEADERDATA, this), "header reader");
    if (!caFile.isEmpty())
        require(curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.constData()), "CA file");
    if (!request.cookieFile.isEmpty()) {
        // A local array is enough, since libcurl copies string options. The header list, resolve
        // list and error buffer are not copied and therefore live in members or with the caller.
        const QByteArray cookies = request.cookieFile.toLocal8Bit();
        require(curl_easy_setopt(easy, CURLOPT_COOKIEFILE, cookies.constData()), "cookie file");
    }
    if (request.insecure) {
        require(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L), "certificate rule");
        require(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L), "certificate rule");
    }
    for (const QByteArray &entry : hostAddresses) {
        curl_slist *longer = curl_slist_append(resolve, entry.constData());
        if (!longer)
            return failureReason(CURLE_OUT_OF_MEMORY, 0, 0);
        resolve = longer;
    }
    if (resolve)
        require(curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve), "resolve list");
    if (request.method == Method::Head)
        require(curl_easy_setopt(easy, CURLOPT_NOBODY, 1L), "HEAD method");
    // Both limits are enforced by the network loop; curl's own overall limit backs them up.
    require(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                             long(overallTimeoutMs) + kCurlOverallMarginMs),
            "time limit");
    if (refused != CURLE_OK)
        return refusedReason(refusedWhat, refused);

    // Only for speed: a libcurl without them (no HTTP/2, no shared DNS answers and TLS
    // sessions, no CA cache) still sends the request by every rule, so a refusal is no failure.
    if (share)
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    // Over TLS, a second request to a host whose first connection is still in its handshake
    // waits to learn whether that one multiplexes (HTTP/2) instead of opening another. Not
    // over plain HTTP: there curl learns it only from the first answer, so requests would
    // go one at a time behind a slow page.
    if (https)
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, kCaCacheSeconds);
    return QString();
}

bool Transfer::retryable(CURLcode code) const
{
    if (code == CURLE_OK || code == CURLE_OPERATION_TIMEDOUT || retried || statusSeen)
        return false;
    // Zero new connections means the request went out on a reused one, which the server may have
    // closed while it sat idle. A failure on a newly opened connection says more about the host,
    // so it is not repeated here.
    long connects = 0;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
    return connects == 0;
}

// Reuses the easy handle with all its options and clears what the first sending left, so the two
// answers cannot mix. `statusSeen` needs no reset, because retryable() refuses once it is set.
// `started` stays, so the overall limit covers both sendings, while the stall limit begins again.
QString Transfer::prepareRetry()
{
    retried = true;
    response.body.clear();
    response.size = 0;
    response.contentType.clear();
    response.location.clear();
    response.xRobotsTag.clear();
    response.retryAfter.clear();
    headerEnded = false;
    lastActivity = Clock::now();
    // Otherwise curl could pick another idle connection from its pool, as stale as the first.
    const CURLcode code = curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    return code == CURLE_OK ? QString() : refusedReason("fresh connection", code);
}

QString Transfer::readOutcome(CURLcode code)
{
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    long connects = 0;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
    long osErrno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    long requestBytes = 0;
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestBytes);
    // libcurl counts each of these times from the start of the transfer, not from the phase
    // before: a lookup of 20 ms and a connect of 30 ms give 20000 and 50000. A value curl cannot
    // supply leaves its field untouched.
    Timings &timings = response.timings;
    curl_off_t value = 0;
    if (curl_easy_getinfo(easy, CURLINFO_NAMELOOKUP_TIME_T, &value) == CURLE_OK)
        timings.nameLookupUs = value;
    if (curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &value) == CURLE_OK)
        timings.connectUs = value;
    if (curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &value) == CURLE_OK)
        timings.tlsUs = value;
    if (curl_easy_getinfo(easy, CURLINFO_STARTTRANSFER_TIME_T, &value) == CURLE_OK)
        timings.firstByteUs = value;
    if (curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &value) == CURLE_OK)
        timings.totalUs = value;
    response.connectionsOpened = int(connects);
    // A 200 whose body broke off reads as status 0, since curl's code is then not CURLE_OK.
    response.status = code == CURLE_OK ? int(status) : 0;
    // The second half covers a connection closed inside the headers, which curl reports as
    // success.
    transient = transientFailure(code) || (code == CURLE_OK && status != 0 && !headerEnded);
    if (code == CURLE_OPERATION_TIMEDOUT)
        return overallReason(overallTimeoutMs);
    // The same code also stands for a scheme curl refuses. The octets sent tell them apart: a
    // refused scheme sends none and falls through to the general reason below.
    if (code == CURLE_UNSUPPORTED_PROTOCOL && requestBytes > 0)
        return QStringLiteral("not an HTTP answer");   // no status line: "HTTP/0.9"
    if (code != CURLE_OK)
        return failureReason(code, response.size, int(osErrno));
    if (status == 0)
        return QStringLiteral("not an HTTP answer");
    if (!headerEnded)
        return failureReason(CURLE_PARTIAL_FILE, response.size, 0);
    return QString();
}

// `complete` follows from `error` alone: a cancelled transfer needs a text as well to count as
// incomplete. The url, timings and connection count survive a failure.
void Transfer::end(const QString &error, bool cancelled)
{
    response.cancelled = cancelled;
    response.error = error;
    response.complete = error.isEmpty();
    if (!response.complete) {
        // Only what a whole answer says counts; keep the size for the reason text alone.
        response.status = 0;
        response.contentType.clear();
        response.location.clear();
        response.xRobotsTag.clear();
        response.retryAfter.clear();
        response.body.clear();
    }
}

// Moves forward with each piece of header or body, so a slow but steady answer does not reach it;
// endAt() bounds that case.
Transfer::Clock::time_point Transfer::stallAt() const
{
    return lastActivity + std::chrono::milliseconds(transferTimeoutMs);
}

Transfer::Clock::time_point Transfer::endAt() const
{
    return started + std::chrono::milliseconds(overallTimeoutMs);
}

size_t Transfer::onBody(char *data, size_t size, size_t count, void *user)
{
    auto *self = static_cast<Transfer *>(user);
    const size_t n = size * count;
    self->lastActivity = Clock::now();
    self->response.size += qint64(n);
    // With room for 100 octets and 300 arriving, 100 are kept and `size` still grows by 300. The
    // return value must be the full 300 too, because libcurl aborts the transfer when a callback
    // reports fewer than it was given.
    const qint64 room = kMaxKeptBody - self->response.body.size();
    if (room > 0)
        self->response.body.append(data, int(std::min<qint64>(room, qint64(n))));
    return n;
}

// Header lines of every answer on the way (a 100 Continue first, say): a status line starts
// a new answer, so only the final answer's values remain.
size_t Transfer::onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *self = static_cast<Transfer *>(user);
    const size_t n = size * count;
    self->lastActivity = Clock::now();
    if ((n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n'))
        self->headerEnded = true;   // trailers after the body leave it so
    // After a 100 Continue and its blank line, `headerEnded` is already true. The next status line
    // must reset it, or a final answer cut off inside its headers would pass for a whole one.
    if (startsWithNoCase(data, n, "HTTP/")) {
        self->statusSeen = true;
        self->headerEnded = false;
        self->response.contentType.clear();
        self->response.location.clear();
        self->response.xRobotsTag.clear();
        self->response.retryAfter.clear();
    } else if (startsWithNoCase(data, n, "content-type:")) {
        // 13 is the length of "content-type:" with its colon, and the offsets below are likewise
        // those of their prefixes. The match guarantees n is at least that long, so the unsigned
        // subtraction cannot wrap.
        appendValue(&self->response.contentType, data + 13, n - 13);
    } else if (startsWithNoCase(data, n, "location:")) {
        appendValue(&self->response.location, data + 9, n - 9);
    } else if (startsWithNoCase(data, n, "x-robots-tag:")) {
        appendValue(&self->response.xRobotsTag, data + 13, n - 13);
    } else if (startsWithNoCase(data, n, "retry-after:")) {
        appendValue(&self->response.retryAfter, data + 12, n - 12);
    }
    return n;
}

} // namespace Net
