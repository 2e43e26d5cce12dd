#pragma once

#include "cli/requests.h"
#include "net/robotstxt.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace Cli {

struct Options;

// Finds the pages of a site as the Site Grabber does: every listed page gets a HEAD, one whose
// type begins with "text/html" (case-sensitive) a GET, and a complete status-200 page has its
// on-site links collected on the page pool; each link not listed yet is listed, once. Pages
// are visited in list order, `concurrency` at a time, and the links of a page are listed only
// after those of every page before it, so the list and each page's `foundOn` come out as a
// crawl one page at a time would give them.
//
// Bounds: at most `maxPages` entries listed; no link listed from a page at depth `maxDepth`
// (the start page is at depth 0); no link listed that an exclude pattern matches as a whole.
// With `obeyRobots` (the command line's default, see crawlerSettings()), each host's
// /robots.txt is fetched once before its first page (a 2xx is parsed for the user agent's
// product token, a 4xx or a redirect allows everything, a 5xx or no answer disallows
// everything, as RFC 9309 reads them); a disallowed entry stays listed, is never requested,
// and is left out of pages(). Lives on the main thread.
class Crawler : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        int concurrency = 2;
        int maxPages = 0;               // most pages listed, the start page included; 0: no bound
        QByteArray userAgent;
        int maxDepth = -1;              // links of pages this deep are not listed; -1: no bound
        QList<QRegularExpression> excludes = {};    // anchored; matching links not listed
        bool obeyRobots = false;        // crawlerSettings() gives the command line's default
    };
    struct Page
    {
        QString address;                // the entry text, as collectLinks gives it
        QString foundOn;                // the page it was first found on; empty for the start
    };

    Crawler(Net::HttpEngine *engine, const Settings &settings, QObject *parent = nullptr);
    // Takes back the requests still out, without their answers.
    ~Crawler() override;

    void start(const QString &address);
    // Visits nothing more and cancels the requests in flight; what is listed stays listed.
    // finished() follows once nothing is left.
    void stop();

    // The pages found, robots.txt's disallowed ones left out.
    std::vector<Page> pages() const;
    // The entries robots.txt disallowed, in list order: listed, never requested.
    QStringList disallowed() const;
    int found() const { return int(entries.size()); }
    int visited() const { return endedVisits; }

signals:
    void finished();

private:
    struct Entry
    {
        QString text;
        QString foundOn;
        bool ended = false;
        QStringList links;              // held until the entries before have been listed
        int depth = 0;
        bool disallowed = false;
    };
    enum class Verdict { Allowed, Disallowed, Waiting };

    // Whether the entry may be requested; Waiting while its host's robots.txt is out (the
    // request goes out on the first call).
    Verdict robotsVerdict(int index);
    void robotsAnswered(const QString &origin, const Net::Response &response);

    void visitMore();
    void visit(int index);
    void headAnswered(int index, const Net::Response &response);
    void getAnswered(int index, const Net::Response &response);
    void visitEnded(int index, const QStringList &links);
    void listLinks();
    void finishIfIdle();

    Requests<int> inFlight;             // by entry
    Settings settings;
    std::vector<Entry> entries;
    QSet<QString> listed;
    QHash<QString, RobotsTxt::Rules> robotsRules;       // by origin
    Requests<QString> robotsInFlight;                   // by origin
    int next = 0;                       // the next entry to visit
    int listedUpTo = 0;                 // entries whose links have been listed
    int visiting = 0;
    int endedVisits = 0;
    bool stopping = false;
    bool ended = false;
};

// The crawl's settings from the command line: its --exclude patterns anchored, so that each
// must match a whole address.
Crawler::Settings crawlerSettings(const Options &options);

} // namespace Cli
