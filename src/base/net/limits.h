#pragma once

#include <QtGlobal>

// The limits every request the program sends shares: checks, remote sitemaps and the crawl.
namespace Net {

// The program's own limits, which the test seams below and an engine's own limits replace.
constexpr int kDefaultTransferTimeoutMs = 30 * 1000;
constexpr int kDefaultOverallTimeoutMs = 10 * 60 * 1000;

// A request with no progress for this long is ended.
int transferTimeoutMs();
// A request still running after this long is ended, whatever it is receiving.
int overallTimeoutMs();
// Test seams: tests shorten the limits instead of waiting minutes. 0 restores the default.
void setTransferTimeoutMs(int ms);
void setOverallTimeoutMs(int ms);

// At most this much of a body is kept in memory; the rest is only counted.
constexpr qint64 kMaxKeptBody = 64 * 1024 * 1024;

} // namespace Net
