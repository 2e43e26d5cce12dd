/*
 * Decides whether a finished attempt is tried again and how long to wait first. planRetry() takes
 * the wait from retryAfterSeconds() when the server named one and from backoff() otherwise;
 * transientFailure() sorts the libcurl codes that can be passed on as its `transient`. Time and
 * jitter come in as arguments, so equal inputs give equal plans.
 */
#include "net/retrypolicy.h"

#include <algorithm>

#include <curl/curl.h>

namespace Net {

qint64 retryAfterSeconds(const QByteArray &value, qint64 nowSecs)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return -1;
    bool number = false;
    // "120" gives 120, while "-5" is a number but no delay and gives -1 without being tried as a
    // date.
    const qint64 seconds = text.toLongLong(&number);
    if (number)
        return seconds >= 0 ? seconds : -1;
    // libcurl reads the three date forms HTTP allows (RFC 1123, RFC 850, asctime).
    const time_t at = curl_getdate(text.constData(), nullptr);
    if (at == time_t(-1))
        return -1;
    return std::max<qint64>(0, qint64(at) - nowSecs);
}

std::chrono::milliseconds backoff(int attempt, int baseMs, double jitter)
{
    const qint64 base = std::max(baseMs, 1);
    qint64 wait = base;
    // With a base of 1000, attempts 1, 2 and 5 wait 1000, 2000 and 16000 ms; attempt 6 reaches
    // 32000 and is cut to 30000. Stopping at the cap also keeps a large `attempt` from
    // overflowing.
    for (int i = 1; i < attempt && wait < base * kMaxBackoffBases; ++i)
        wait *= 2;
    wait = std::min(wait, base * kMaxBackoffBases);
    // The jitter is applied after the cap, so a 30000 ms wait can become anything from 22500 to
    // 37500.
    const double moved = double(wait) * (1.0 + 0.25 * std::clamp(jitter, -1.0, 1.0));
    return std::chrono::milliseconds(qint64(moved));
}

bool transientFailure(int curlCode)
{
    switch (curlCode) {
    case CURLE_COULDNT_CONNECT:     // refused
    case CURLE_SEND_ERROR:          // reset while sending
    case CURLE_RECV_ERROR:          // reset while receiving
    case CURLE_GOT_NOTHING:         // closed without an answer
    case CURLE_PARTIAL_FILE:        // closed inside the answer
    case CURLE_OPERATION_TIMEDOUT:
        return true;
    default:
        return false;
    }
}

RetryPlan planRetry(const Response &response, bool transient, int attempt, int retriesLeft,
                    int baseMs, double jitter, qint64 nowSecs)
{
    RetryPlan plan;
    if (response.cancelled)
        return plan;
    const bool busy = response.complete && (response.status == 429 || response.status == 503);
    const bool rateLimited = response.complete && response.status == 429;
    if (busy) {
        const qint64 asked = retryAfterSeconds(response.retryAfter, nowSecs);
        // Checked before `retriesLeft`, so the note is given even when tries remain. Exactly 60 s
        // is still waited for; 61 is not.
        if (asked > kMaxRetryAfterSeconds) {
            plan.note = QStringLiteral("Retry-After of %1 s is over %2 s")
                            .arg(asked)
                            .arg(kMaxRetryAfterSeconds);
            if (rateLimited)
                plan.note.prepend(QStringLiteral("rate-limited: "));
            return plan;
        }
        if (retriesLeft > 0) {
            plan.retry = true;
            // A Retry-After of 0 means trying again at once; only -1, no usable value, falls back
            // to the backoff.
            plan.wait = asked >= 0 ? std::chrono::milliseconds(asked * 1000)
                                   : backoff(attempt, baseMs, jitter);
            return plan;
        }
        if (rateLimited)
            plan.note = QStringLiteral("rate-limited");
        return plan;
    }
    // Any other complete answer stands whatever its status, a 500 included.
    if (!response.complete && transient && retriesLeft > 0) {
        plan.retry = true;
        plan.wait = backoff(attempt, baseMs, jitter);
    }
    return plan;
}

} // namespace Net
