#pragma once

#include "net/httpengine.h"

#include <QByteArray>

#include <chrono>

// When a request that came to nothing, or to a "slow down" answer, is tried again, and after
// how long. Plain functions of the answer: the network loop asks them, the tests too.
namespace Net {

// A Retry-After longer than this is not waited for: the answer stands.
constexpr int kMaxRetryAfterSeconds = 60;
// The backoff: the base doubles with every attempt up to this many bases (1 s to 30 s).
constexpr int kDefaultRetryBaseMs = 1000;
constexpr int kMaxBackoffBases = 30;

// The seconds a Retry-After value asks for, from now (`nowSecs`, seconds since the epoch):
// delta-seconds or an HTTP date (a date past gives 0). -1 when it says neither.
qint64 retryAfterSeconds(const QByteArray &value, qint64 nowSecs);

// The wait before attempt `attempt` + 1 after `attempt` failed ones without Retry-After:
// `baseMs` doubling per attempt, at most kMaxBackoffBases bases, then moved by up to 25% either
// way by `jitter` (from -1 to 1).
std::chrono::milliseconds backoff(int attempt, int baseMs, double jitter);

// A failure another try may mend: the connection refused or reset, closed without an answer,
// or timed out. `curlCode` is libcurl's; the engine's own time limits count as timed out.
bool transientFailure(int curlCode);

// What one answer (or failure) comes to with `retriesLeft` more attempts allowed.
struct RetryPlan
{
    bool retry = false;
    std::chrono::milliseconds wait{0};
    QString note;               // why the answer stands, in words; empty when nothing to say
};
RetryPlan planRetry(const Response &response, bool transient, int attempt, int retriesLeft,
                    int baseMs, double jitter, qint64 nowSecs);

} // namespace Net
