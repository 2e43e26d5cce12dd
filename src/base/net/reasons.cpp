/*
 * Turns libcurl's codes and the engine's time limits into the words a failed request ends with.
 * Common failures have phrases of their own; for the rest libcurl's text is used, in some cases
 * after a few words on what was being done. Those prefixed reasons go through libcurlSays(), which
 * takes the out-of-memory wording from failureReason(), so it reads the same whichever call ran
 * out.
 */
#include "net/reasons.h"

#include <cerrno>

#include <curl/curl.h>

namespace Net {

namespace {

// Whole seconds are written without decimals, others with one: 30000 gives "30" and 1500 gives
// "1.5".
QString seconds(int ms)
{
    if (ms % 1000 == 0)
        return QString::number(ms / 1000);
    return QString::number(ms / 1000.0, 'f', 1);
}

// `what` went wrong, in libcurl's own `words`; just "out of memory" when that was why.
QString libcurlSays(bool outOfMemory, const QString &what, const char *words)
{
    if (outOfMemory)
        return failureReason(CURLE_OUT_OF_MEMORY, 0, 0);
    return what + QString::fromUtf8(words);
}

} // namespace

QString stalledReason(int transferTimeoutMs)
{
    return QStringLiteral("timed out after %1 s without data").arg(seconds(transferTimeoutMs));
}

QString overallReason(int overallTimeoutMs)
{
    // Minutes only when they come out even: 600000 gives "10 minutes", 60000 "1 minute", while
    // 90000 falls through to "90 s".
    if (overallTimeoutMs % 60000 == 0) {
        const int minutes = overallTimeoutMs / 60000;
        return QStringLiteral("timed out after %1 %2 in all")
            .arg(minutes)
            .arg(minutes == 1 ? QStringLiteral("minute") : QStringLiteral("minutes"));
    }
    return QStringLiteral("timed out after %1 s in all").arg(seconds(overallTimeoutMs));
}

// `bodyBytes` matters only to the "broken off" reasons and `osErrno` only to a failed connection;
// callers with neither pass 0. Success gives an empty string, so an empty reason means no failure.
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
        // libcurl has one code for these failures, and the system's error number tells them apart.
        // With 0 or another number the general words are used.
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
    // A code without a case of its own still ends the request with words, those of libcurl.
    default:
        return QString::fromUtf8(curl_easy_strerror(CURLcode(curlCode)));
    }
}

// `what` completes the sentence: "option" gives "libcurl refused the option: " and then libcurl's
// text for the code.
QString refusedReason(const char *what, int curlCode)
{
    return libcurlSays(curlCode == CURLE_OUT_OF_MEMORY,
                       QStringLiteral("libcurl refused the %1: ").arg(QLatin1String(what)),
                       curl_easy_strerror(CURLcode(curlCode)));
}

QString startFailedReason(int curlCode)
{
    return libcurlSays(curlCode == CURLE_OUT_OF_MEMORY,
                       QStringLiteral("libcurl could not start: "),
                       curl_easy_strerror(CURLcode(curlCode)));
}

// Takes a CURLMcode, whose numbers differ from CURLcode's: out of memory is 3 here and 27 there,
// where 3 means a malformed URL. A code passed to the wrong function would give the wrong words.
QString transferRefusedReason(int curlmCode)
{
    return libcurlSays(curlmCode == CURLM_OUT_OF_MEMORY,
                       QStringLiteral("libcurl refused the transfer: "),
                       curl_multi_strerror(CURLMcode(curlmCode)));
}

QString multiFailedReason(int curlmCode)
{
    return libcurlSays(curlmCode == CURLM_OUT_OF_MEMORY,
                       QStringLiteral("libcurl failed: "),
                       curl_multi_strerror(CURLMcode(curlmCode)));
}

} // namespace Net
