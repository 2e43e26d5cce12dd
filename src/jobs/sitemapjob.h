#pragma once

#include "jobs/sitemapproblem.h"
#include "jobs/sitemapurls.h"
#include "net/httpengine.h"
#include "net/siteaccess.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <vector>

// Loads one sitemap, sitemap index or robots.txt with every sitemap it leads to, through the
// engine; lives on the thread that created it, and parses on the page pool.
//
// - Each address is requested once (SitemapXml::requestKey), so indexes that list themselves
//   or each other end. An index is followed to any depth.
// - At most maxInFlight() requests are out at a time (kMaxInFlight, or fewer if asked for), and
//   a request's place is given back only once its answer has been read: no more bodies than
//   that wait for the parser.
// - A 301, 302, 303, 307 or 308 with a Location is followed (resolved against the address
//   asked for) up to kMaxHops times on the request's own place; every hop is a request of the
//   load like any other, so a hop to an address the load has asked for already is not
//   followed and the redirect is the answer (a Status problem).
// - Only a complete status-200 answer is read: gzip bytes inflated first, whatever the name
//   or Content-Type (at most SitemapXml::kMaxXml), then the safety checks of SitemapXml; a
//   body cut short at Net::kMaxKeptBody is TooLarge.
// - A first address whose path is /robots.txt is read as a robots.txt: its Sitemap lines, in
//   file order, are requested as an index's sitemaps are.
//
// What each answer comes to is reported in the order the answers arrived, whatever order
// their parses end in. With Order::Document the urls come in document order instead: each
// sitemap's where it is first listed, depth first from the first document, as soon as
// everything before it is known.
class SitemapJob : public QObject
{
    Q_OBJECT

public:
    enum class Order { Replies, Document };

    static constexpr int kMaxInFlight = 6;
    static constexpr int kMaxHops = 5;

    // Deleting the job ends the requests still out without their answers (the engine drops
    // a requester's requests when it goes), and parses still running on the pool report to
    // watchers that go with it: no signal comes after that.
    SitemapJob(Net::HttpEngine *engine, Order order, QObject *parent = nullptr);

    // 1 to kMaxInFlight; set before start().
    void setMaxInFlight(int count);
    int maxInFlight() const { return placesMax; }
    // The User-Agent of the load's requests; empty: the engine's own.
    void setUserAgent(const QByteArray &agent) { userAgent = agent; }
    // Extra headers and cookies for the hosts named in `access` and the host of the address
    // start() is given; not for other hosts an index lists or a redirect points to. Set
    // before start().
    void setAccess(const Net::SiteAccess &access) { this->access = access; }

    // Starts the load at `address`. Call once, and only one of the two.
    void start(const QString &address);
    // Starts the load with its first document at hand (a local file called `name`), read as
    // an answered one would be; the sitemaps of an index are requested.
    void startWithDocument(const QString &name, const QByteArray &data);
    // Requests nothing more and cancels the requests out; what is being parsed is still
    // reported, then finished() follows.
    void stop();

    // Requests handed to the engine and not yet answered.
    int requestsOut() const { return int(requests.size()); }
    // Documents read (a urlset, an index or a robots.txt), and addresses known to the load.
    int documentsRead() const { return readCount; }
    int documentsKnown() const { return int(nodes.size()); }
    bool isFinished() const { return ended; }

signals:
    // A urlset's addresses.
    void urlsRead(const SitemapUrls &sitemap);
    // A sitemapindex read at `url` (as sent) lists `sitemaps` (as written), in document
    // order; they are requested right after this returns.
    void indexRead(const QString &url, const QStringList &sitemaps);
    // A redirect is followed to `target` (fully encoded).
    void redirected(const QString &target);
    void problem(const SitemapProblem &problem);
    // Once, when nothing is out, queued or being parsed any more.
    void finished();

private:
    // One address of the load, with what its answer held.
    struct Node
    {
        QString address;                // as listed or given
        QString current;                // the address asked for now: the last hop's target
        QString url;                    // the address that answered, as sent
        int hops = 0;
        bool robots = false;
        bool known = false;             // read, failed or not to be read
        bool expanded = false;          // Order::Document: reached by the walk
        bool urlset = false;            // Order::Document: a urlset not yet reported
        QStringList addresses;          // Order::Document: a urlset's, until reported
        std::vector<int> listed;        // Order::Document: an index's or robots.txt's nodes
    };
    // What one answer came to, reported in arrival order.
    struct Outcome
    {
        enum Kind { Pending, Problem, Urlset, Index, Robots, Other };
        Kind kind = Pending;
        int node = 0;
        bool placed = true;             // holds a place of maxInFlight()
        SitemapProblem problem;
        QStringList addresses;
        bool tooLarge = false;          // Other: gzip that inflates past the limit
    };

    int request(const QString &address);
    void sendMore();
    void send(int node);
    void followOrRead(int node, const Net::Response &response);
    bool followRedirect(int node, const Net::Response &response);
    void read(int node, const QByteArray &body, bool placed);
    void failed(int node, SitemapProblem::Kind kind, const Net::Response &response);
    quint64 arrived(const Outcome &outcome);
    void deliverReady();
    void deliver(const Outcome &outcome);
    void walkDocumentOrder();
    void finishIfIdle();

    Net::HttpEngine *engine;
    Order order;
    int placesMax = kMaxInFlight;
    QByteArray userAgent;
    Net::SiteAccess access;

    std::vector<Node> nodes;
    QHash<QString, int> byKey;          // SitemapXml::requestKey of every address asked for
    QQueue<int> waiting;                // nodes not yet sent
    QHash<int, Net::RequestId> requests; // by node
    int places = 0;                     // taken by requests out and answers being read
    int parsing = 0;                    // bodies handed to the parser and not yet read
    // Bodies waiting for the parser, in arrival order: one document is parsed at a time, so a
    // load holds one parse tree (a sitemap of 50,000 urls is several hundred MB of it) and its
    // urlsets come back to the window one event at a time.
    struct WaitingBody
    {
        int node;
        QByteArray body;
        quint64 arrival;
    };
    std::deque<WaitingBody> bodies;
    void parseNext();
    std::map<quint64, Outcome> outcomes; // by arrival, until reported
    quint64 lastArrival = 0;
    quint64 nextReported = 1;
    std::vector<std::pair<int, size_t>> walk; // Order::Document: (node, next listed) depth first
    int readCount = 0;
    bool started = false;
    bool stopping = false;
    bool ended = false;
};
