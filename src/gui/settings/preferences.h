#pragma once

#include <QByteArray>
#include <QString>

class QSettings;

namespace Net {
class HttpEngine;
}

// The values of the Settings dialog: how many checks and crawl workers go out at once, the
// User-Agent and the two time limits of every request. The defaults are the program's own
// behaviour. A plain value; load() and save() go through settingsStore() on the GUI thread.
struct Preferences
{
    static constexpr int kMinChecks = 1;
    static constexpr int kMaxChecks = 32;
    static constexpr int kDefaultChecks = 2;
    // A crawl asks one site for all its pages: more workers than this would only hammer it.
    static constexpr int kMinCrawlWorkers = 1;
    static constexpr int kMaxCrawlWorkers = 16;
    static constexpr int kDefaultCrawlWorkers = 2;
    static constexpr int kMinTransferTimeoutS = 1;
    static constexpr int kMaxTransferTimeoutS = 600;
    static constexpr int kMinOverallTimeoutMin = 1;
    static constexpr int kMaxOverallTimeoutMin = 24 * 60;
    // The longest User-Agent kept; a longer one is cut here.
    static constexpr int kMaxUserAgentLength = 512;
    // Politeness towards one host (0: none of its own) and retries after busy answers or
    // failures; the defaults hold nothing back and send each request once.
    static constexpr int kMaxPerHost = kMaxChecks;
    static constexpr int kMaxHostDelayMs = 60 * 1000;
    static constexpr int kMaxRetries = 10;

    int checksAtATime = kDefaultChecks;
    int crawlWorkers = kDefaultCrawlWorkers;
    // What every request sends as its User-Agent; empty or unusable: the program's own.
    QString userAgent = defaultUserAgent();
    int transferTimeoutS = defaultTransferTimeoutS();
    int overallTimeoutMin = defaultOverallTimeoutMin();
    int perHost = 0;                // requests at once to one host; 0: no limit of its own
    int hostDelayMs = 0;            // least gap between two requests to one host
    int retries = 0;                // more attempts after 429/503 or a failure worth one

    static QString defaultUserAgent();
    static int defaultTransferTimeoutS();
    static int defaultOverallTimeoutMin();

    // Every value brought within its bounds (the nearest bound), the User-Agent trimmed and
    // cut to its length bound; an empty User-Agent, or one holding a character outside
    // printable ASCII (a line break would start a header of its own), is the program's own.
    Preferences bounded() const;

    // The stored values, bounded(); a value missing or not a number is its default.
    static Preferences load(const QSettings &store);
    static Preferences load();
    // Stores bounded() values.
    void save(QSettings &store) const;
    void save() const;

    QByteArray userAgentHeader() const;

    // The User-Agent, the time limits and the politeness for the requests `engine` sends from
    // now on. A limit that is the program's own leaves the engine on Network's, which the
    // tests shorten; the engine keeps its own backoff base.
    void applyTo(Net::HttpEngine &engine) const;

    bool operator==(const Preferences &other) const;
    bool operator!=(const Preferences &other) const { return !(*this == other); }
};
