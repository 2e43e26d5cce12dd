#pragma once

#include "jobs/checkrow.h"
#include "jobs/crawlentry.h"
#include "jobs/crawloptions.h"
#include "jobs/linkinventory.h"
#include "net/httpengine.h"
#include "net/robotstxt.h"

#include <QHash>
#include <QList>
#include <QElapsedTimer>
#include <QObject>
#include <QSharedPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <deque>
#include <optional>

// Crawls one site: each entry it is asked for gets a HEAD, one whose type begins with
// "text/html" (case-sensitive) a GET over the same kept-alive connection, and a complete
// status-200 page has its on-site links collected on the page pool; each link not listed yet
// is listed once, as found on that page, one step deeper. The one implementation of the crawl
// for the window and the command line; it knows no widget and no output format. Lives on the
// thread that created it, which must run an event loop; every signal comes on that thread.
//
// The rules, the same for every face:
// - A page's links are listed in document order. Across pages, CrawlOptions::order: as the
//   pages are answered, or in page order (see start()).
// - Max pages counts entries requested (a HEAD sent), Max depth steps from the start page; see
//   CrawlOptions. Links an exclude pattern matches as a whole are neither listed nor requested.
// - With obeyRobots, each host's /robots.txt is read once per scan before the host's first
//   page: a 2xx is parsed for the User-Agent's product token (else `*`), a 4xx or a redirect
//   allows everything, a 5xx or no answer disallows the host (RFC 9309). A disallowed entry
//   stays listed and is never requested. The file is read, and each entry's verdict made, on
//   the page pool; the verdicts take effect in the order the entries were visited.
// - Every link occurrence of every page read goes into the link inventory (inventory()),
//   whatever the options list: all kinds, on and off the site, excluded ones too. A page's
//   links are recorded when they are listed, so a target's first inlink is its "found on".
// - What is listed besides the site's pages (links leaving the site, resources) follows
//   CrawlOptions; such entries are listed after the rules above as any link is (once, where
//   first found, excludes and Max depth apply), and an off-site entry is never requested.
// - With compareSitemap, start() also loads the site's sitemaps (SitemapCompare). When the
//   crawl of what the pages link to is over, the sitemap's pages not listed by then (orphans)
//   are listed, `fromSitemap`, at depth 0 and found on no page, and crawled like any entry;
//   every entry is marked `inSitemap` or not.
//
// Two ways to drive it: start() walks the job's own list, CrawlOptions::places pages at a time
// (the command line); or a face that keeps the list itself (the Site Grabber, whose list is its
// queue) records its start entries with addStart() and hands out each entry with visit().
class SitemapCompare;

class CrawlJob : public QObject
{
    Q_OBJECT

public:
    // The points of a page's way that a face may log: HEAD sent, GET sent, not HTML (the
    // page's end), the GET's answer handled (the page's end).
    enum class Step { Headed, Started, Skipped, Done };
    Q_ENUM(Step)
    enum class Bound { Pages, Depth };
    Q_ENUM(Bound)
    enum class Visit {
        Requested,      // a page of the job now (robots.txt may still have to be read, or
                        // its verdict come, first)
        BoundReached,   // Max pages has been reached: not requested
        OffSite,        // a link leaving the site: listed only, never requested
    };

    // A robots.txt's Crawl-delay longer than this is kept at this.
    static constexpr int kMaxCrawlDelayMs = 30 * 1000;
    // crawlDelayKept() in words, for the faces' logs: "Crawl-delay: ORIGIN asks for 5 s between
    // requests", or "..., capped at 30 s between requests". The origin without its password.
    static QString crawlDelayWords(const QString &origin, double askedSeconds, int keptMs);

    // Deleting the job ends every request still out without its answer (the engine drops a
    // requester's requests when it goes).
    CrawlJob(Net::HttpEngine *engine, const CrawlOptions &options = {},
             QObject *parent = nullptr);

    // Lists `startPage` and visits the list's entries in list order, at most options.places at
    // a time, until none is left, Max pages is reached or stop() is called; then finished()
    // (from the event loop, never inside start()).
    void start(const QString &startPage);

    // A new scan of a face that drives the job: robots.txt is read anew, Max pages and the
    // depth bound's log line count afresh. What is listed stays listed.
    void beginScan(const CrawlOptions &options);
    // New bounds for the visits from now on, within the scan in progress.
    void setOptions(const CrawlOptions &options);
    // Records an entry the face has listed itself as a start entry (depth 0, found on no
    // page), unless it is listed already: the first listing stands. No entryListed(). Its
    // host gets the options' headers and cookies from now on, whatever the scan.
    void addStart(const QString &address);
    // Requests the entry, as the rules above allow. Requested: the page ends with pageEnded(),
    // without a step when robots.txt disallows it (after disallowed()) or when Max pages turns
    // out to be reached once its verdict is in (the next visit then says BoundReached).
    Visit visit(const QString &address);

    // Requests nothing more: the HEADs and GETs in flight are cancelled (their pages end soon,
    // with Skipped or Done), pages still waiting for robots.txt end at once, and no link found
    // from now on is listed.
    void stop();

    // Pages requested and not ended, those waiting for their host's robots.txt included.
    int pagesInFlight() const { return int(pages.size()); }
    // Entries requested in this scan.
    int requestedCount() const { return requested; }
    int listedCount() const { return list.size(); }
    // Every entry listed, in list order, with its state.
    QVector<CrawlEntry> entries() const { return list; }
    // The entry listed as `address`; a null address for none.
    CrawlEntry entry(const QString &address) const;
    // For each exclude pattern, in order, the links it kept out in this scan (or since start()),
    // each address counted once, by the first pattern that matches it.
    QVector<int> excludedCounts() const { return excludedByPattern; }

    // Every link occurrence read so far. Written by the job on its thread as pages are read;
    // read it there, or once the job is done (it outlives the job for whoever holds it).
    QSharedPointer<const LinkInventory> inventory() const { return linkInventory; }
    // With CrawlOptions::keepAnswers: the row a check of the entry would have given, taken
    // from the crawl's GET of it (cells, fields, timings). False for an entry the crawl did
    // not GET (not HTML, a resource, never requested, stopped).
    bool hasAnswer(const QString &address) const { return answers.contains(address); }

    // For a face that drives the job: loads the sitemaps of `page`'s site (as start() does
    // with compareSitemap); sitemapLoaded() follows. Then listOrphans() lists the sitemap's
    // pages not listed yet (entryListed() only while start() walks), marks every entry, and
    // gives the orphans; nothing before the load has ended, or a second time.
    void loadSitemap(const QString &page);
    QVector<CrawlEntry> listOrphans();
    bool sitemapCompared() const { return orphansListed; }
    CheckedRow answer(const QString &address) const { return answers.value(address); }

signals:
    void entryListed(const CrawlEntry &entry);
    // `address`: the entry text the page was visited for.
    void pageStep(const QString &address, CrawlJob::Step step);
    // The page's HEAD answered text/html: its GET follows.
    void pageIsHtml(const QString &address);
    // The page's HEAD was refused (405 or 501, `status`): its GET follows as if it had said
    // text/html. pageIsHtml() follows too.
    void headRefused(const QString &address, int status);
    void disallowed(const QString &address);
    // Just before disallowed(): the entry is disallowed because matching its path against the
    // host's robots.txt would cost more than a decision may (see RobotsTxt::Rules::decide()).
    void disallowedForCost(const QString &address);
    // robots.txt of `origin` was read; `verdict` says what it came to, in words.
    void robotsRead(const QString &origin, const QString &verdict);
    // The robots.txt obeyed asks for `askedSeconds` between two requests: from now on the
    // engine keeps `keptMs` between two to the origin's host (at most kMaxCrawlDelayMs).
    void crawlDelayKept(const QString &origin, double askedSeconds, int keptMs);
    // Once per scan and bound: Max pages refused a visit, or Max depth kept a link out.
    void boundReached(CrawlJob::Bound bound);
    // The page is no longer in flight; its links, if any, have been listed.
    void pageEnded(const QString &address);
    // start()'s crawl is over.
    void finished();
    void sitemapLoaded();

private:
    struct Page
    {
        QString entry;                  // the entry text
        QString address;                // what is sent: the entry fully encoded
        int depth = 0;
        Net::RequestId request = 0;
        bool onNetwork = false;
        bool resource = false;          // HEAD only
        QElapsedTimer clock;            // the GET's response time, with keepAnswers
        // Following its redirects: the hop asked for last, and every address asked for.
        QString current;
        QStringList asked;
    };

    // What the page pool reads of one page: its links, and its fields when asked.
    struct PageRead
    {
        bool parsed = false;
        PageLinks links;
        bool fields = false;
        PageMetadata metadata;
        QByteArray error;
    };

    void sendHead(int id);
    void send(int id, Net::Method method);
    // Every request for a page, and for its redirects' hops, is made here.
    Net::Request request(const QString &address, Net::Method method) const;
    void headAnswered(int id, const Net::Response &response);
    // True when the HEAD's answer belongs to a redirect chain, which this handles: the next
    // hop sent, or the chain's end listed and the page ended.
    bool followRedirect(int id, const Net::Response &response);
    // Lists where the chain of the entry `first` ended, as found where `first` was.
    void listChainEnd(const QString &first, const QString &address);
    void getAnswered(int id, const Net::Response &response);
    void linksCollected(int id, const PageLinks &links);
    void pageRead(int id, CheckedRow answer, const PageRead &read);
    // Logs the page's last step (none for a disallowed one) and lets it go.
    void endPage(int id, const Step *last);

    // A page visited while robots.txt applies, waiting for its verdict.
    struct Deciding
    {
        int page = 0;
        bool admitted = false;          // it waited for robots.txt: Max pages let it in then
        std::optional<RobotsTxt::Rules::Verdict> verdict;  // none: not in yet
    };

    int addPage(const QString &address);
    // Logs Max pages once per scan.
    Visit refuseForBound();

    void fetchRobots(const QString &origin, const QUrl &page);
    void robotsAnswered(const QString &origin, const Net::Response &response);
    void robotsReadIn(const QString &origin, const RobotsTxt::Rules &rules,
                      const QString &words);
    void decide(int id, const RobotsTxt::Rules &rules, bool admitted);
    void verdictIn(int id, RobotsTxt::Rules::Verdict verdict);
    void applyVerdict(const Deciding &page);

    // Appends each link not listed yet, as found on `page` at `depth` + 1, within the bounds.
    void listLinks(const QString &page, int depth, const PageLinks &links);
    // The link is one the options list: a page of the site, or what listExternal and
    // listResources add.
    bool isListable(const PageLink &link) const;
    int recordEntry(const CrawlEntry &entry);
    void setState(const QString &address, CrawlEntry::State state);
    Net::SiteAccess siteAccess() const;

    // start()'s walk.
    void visitMore();
    void listInPageOrder();
    void finishIfIdle();
    // The gaps the crawl's Crawl-delays set on the engine are lifted: the scan is over.
    void forgetCrawlDelays();

    Net::HttpEngine *engine;
    CrawlOptions options;
    QSet<QString> startHosts;                   // of every start entry, as Net::hostKey()
    QVector<CrawlEntry> list;
    QHash<QString, int> listed;                 // entry text: its index in `list`
    QHash<int, Page> pages;                     // by a serial of the job's own
    int nextPage = 0;
    int requested = 0;                          // HEADs sent in this scan
    int reserved = 0;                           // pages waiting for robots.txt
    bool pagesBoundLogged = false;
    bool depthBoundLogged = false;
    bool stopping = false;
    QSharedPointer<LinkInventory> linkInventory = QSharedPointer<LinkInventory>::create();
    QHash<QString, CheckedRow> answers;         // by entry text, with keepAnswers
    SitemapCompare *sitemap = nullptr;          // with compareSitemap, or loadSitemap()
    bool orphansListed = false;
    QVector<int> excludedByPattern;             // by options.excludes index
    QSet<QString> excludedLinks;                // counted in excludedByPattern

    QHash<QString, RobotsTxt::Rules> robotsRules;       // by origin, this scan's
    QSet<QString> delayedHosts;                         // given a Crawl-delay on the engine
    QHash<QString, Net::RequestId> robotsOut;           // by origin
    QSet<QString> robotsParsing;                        // origins whose file is being read
    int robotsReadings = 0;                             // stop()s so far: older readings void
    QHash<QString, QList<int>> waitingForRobots;        // by origin: pages, in visit order
    std::deque<Deciding> deciding;                      // in visit order
    int admittedDeciding = 0;                           // those of `deciding` admitted
    bool boundRefused = false;                          // a verdict met Max pages

    // start()'s walk: the next entry to visit, and in page order the entries whose links have
    // been listed and the links held until then.
    bool walking = false;
    bool walkEnded = false;
    bool boundHit = false;
    int nextEntry = 0;
    int listedUpTo = 0;
    QHash<int, PageLinks> heldLinks;            // by entry index
    QHash<int, QString> heldChainEnds;          // by entry index
    QHash<int, bool> endedEntries;              // by entry index: visited and ended
};
