#pragma once

#include "formats/sitemapxml.h"
#include "cli/requests.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <vector>

namespace Cli {

// Reads a sitemap or a sitemap index with every sitemap it leads to: each address is fetched
// once (SitemapXml::requestKey), so indexes that list themselves or each other end; only a
// complete status-200 answer is read, on the page pool, gzip bytes inflated first (at most
// SitemapXml::kMaxXml). A 301, 302, 303, 307 or 308 with a Location is followed up to kMaxHops
// times, each hop a fetch of its own under the same fetch-once rule; a hop that may not be
// followed reports the redirect's status. A first address whose path is /robots.txt is read as
// a robots.txt, its Sitemap lines listed as an index lists its sitemaps. The addresses come out in document
// order, each index's sitemaps in its place, whatever order the answers came in. Lives on the
// main thread.
class SitemapReader : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxHops = 5;

    SitemapReader(Net::HttpEngine *engine, int concurrency, const QByteArray &userAgent,
                  QObject *parent = nullptr);
    // Takes back the requests still out, without their answers.
    ~SitemapReader() override;

    // Fetches the sitemap or index at `address`.
    void start(const QString &address);
    // The first document is at hand (a local file named `name`): it is read as a fetched one
    // would be, and the sitemaps of an index are fetched.
    void startWithDocument(const QString &name, const QByteArray &data);
    // Fetches nothing more and cancels the requests in flight; finished() follows.
    void stop();

    // Every address of the urlsets read.
    QStringList addresses() const;
    // Why the first document gave no addresses; empty when it was read.
    QString rootProblem() const { return firstProblem; }
    // One line for each other sitemap that could not be read.
    QStringList problems() const { return otherProblems; }
    int documentsRead() const { return readCount; }
    int documentsKnown() const { return int(nodes.size()); }

signals:
    void finished();

private:
    struct Item
    {
        int sitemap = -1;               // a listed sitemap's node, or -1 for an address
        QString address;
    };
    struct Node
    {
        QString address;                // as listed (or given); problems name it
        std::vector<Item> items;
        QString current;                // the address fetched now: the last hop's target
        int hops = 0;
        bool robots = false;
    };

    int request(const QString &address);
    void sendMore();
    void send(int node);
    void answered(int node, const Net::Response &response);
    bool redirect(int node, const Net::Response &response);
    void gotRobots(int node, const QByteArray &body);
    void parse(int node, const QByteArray &body);
    void parsed(int node, const SitemapXml::Sitemap &sitemap);
    void problem(int node, const QString &reason);
    void finishIfIdle();

    Requests<int> inFlight;             // by node
    int concurrency;
    QByteArray userAgent;
    std::vector<Node> nodes;
    QHash<QString, int> byKey;          // SitemapXml::requestKey of each node's address
    QQueue<int> waiting;
    int parsing = 0;
    int readCount = 0;
    QString firstProblem;
    QStringList otherProblems;
    bool stopping = false;
    bool ended = false;
};

} // namespace Cli
