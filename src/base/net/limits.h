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

// The engine's own. Idle connections kept for later requests, also while few transfers run
// (curl's own default keeps four per transfer in progress, so a pause for parsing would close
// them).
constexpr long kKeptConnections = 64;
// curl's own overall limit backs up the engine's, this much later, so that the engine's words
// are the ones a request ends with.
constexpr int kCurlOverallMarginMs = 1000;
// The CA store is read once and kept this long for every later handshake.
constexpr long kCaCacheSeconds = 24L * 60 * 60;
// The network thread looks at the time limits at least this often, also with nothing to do.
constexpr int kMaxLoopWaitMs = 1000;

} // namespace Net
