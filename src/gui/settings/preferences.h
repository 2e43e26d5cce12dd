#pragma once

#include "net/siteaccess.h"
#include "rows/rowfilter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QFont;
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
    // A request that takes longer than this, from sending to its last byte, is a slow page.
    static constexpr int kMinSlowPageMs = 1;
    static constexpr int kMaxSlowPageMs = 10 * 60 * 1000;
    static constexpr int kDefaultSlowPageMs = RowFilter::kDefaultSlowMs;
    // The results table's font size in points; the default is the table's own Courier 8.
    static constexpr int kMinTableFontSize = 6;
    static constexpr int kMaxTableFontSize = 24;
    static constexpr int kDefaultTableFontSize = 8;

    // The face of the results table's font.
    enum class TableFace { Courier, SystemFixed, System };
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
    // A site behind a login or on a staging server: header lines ("Name: value") and the
    // cookies of a Netscape cookie file, sent only to the hosts of the list at START, the
    // Site Grabber's start page, a remote sitemap's address and the hosts named here. The
    // header values are stored in plain text, in a settings file only its owner may read.
    QStringList headers;
    QStringList headerHosts;
    QString cookieFile;
    bool insecure = false;          // TLS certificates not verified, for every request
    // A check whose answer redirects follows the hops (the columns keep the first answer, the
    // chain stands beside them), and the Site Grabber lists where an on-site chain ends.
    bool followRedirects = false;
    int slowPageMs = kDefaultSlowPageMs;
    TableFace tableFace = TableFace::Courier;
    int tableFontSize = kDefaultTableFontSize;
    // The Site Grabber keeps each page's fragment names and a hand-over marks the links to a
    // #fragment their page lacks ("Broken #fragment").
    bool checkFragments = false;
    int perHost = 0;                // requests at once to one host; 0: no limit of its own
    int hostDelayMs = 0;            // least gap between two requests to one host
    int retries = 0;                // more attempts after 429/503 or a failure worth one

    static QString defaultUserAgent();
    static int defaultTransferTimeoutS();
    static int defaultOverallTimeoutMin();

    // Every value brought within its bounds (the nearest bound), the User-Agent trimmed and
    // cut to its length bound; an empty User-Agent, or one holding a character outside
    // printable ASCII (a line break would start a header of its own), is the program's own.
    // Header lines that are no "Name: value" and blank host names are left out.
    Preferences bounded() const;

    // The stored values, bounded(); a value missing or not a number is its default.
    static Preferences load(const QSettings &store);
    static Preferences load();
    // Stores bounded() values.
    void save(QSettings &store) const;
    void save() const;

    QByteArray userAgentHeader() const;
    // The headers, cookie file and certificate rule, for headerHosts and `hosts` (addresses
    // or host names).
    Net::SiteAccess siteAccess(const QStringList &hosts = QStringList()) const;

    // The User-Agent, the time limits and the politeness for the requests `engine` sends from
    // now on. A limit that is the program's own leaves the engine on Network's, which the
    // tests shorten; the engine keeps its own backoff base.
    void applyTo(Net::HttpEngine &engine) const;

    // The results table's font: the face at the size, the system's fixed or general font
    // taken as the desktop sets it apart from the size.
    QFont tableFont() const;

    bool operator==(const Preferences &other) const;
    bool operator!=(const Preferences &other) const { return !(*this == other); }
};
