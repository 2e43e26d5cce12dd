#pragma once

#include "net/httpengine.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace Cli {

// Finds the pages of a site as the Site Grabber does: every listed page gets a HEAD, one whose
// type begins with "text/html" (case-sensitive) a GET, and a complete status-200 page has its
// on-site links collected on the page pool; each link not listed yet is listed, once. Pages
// are visited in list order, `concurrency` at a time, and the links of a page are listed only
// after those of every page before it, so the list and each page's `foundOn` come out as a
// crawl one page at a time would give them. Lives on the main thread.
class Crawler : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        int concurrency = 2;
        int maxPages = 0;               // most pages listed, the start page included; 0: no bound
        QByteArray userAgent;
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

    std::vector<Page> pages() const;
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
    };

    void visitMore();
    void visit(int index);
    void headAnswered(int index, const Net::Response &response);
    void getAnswered(int index, const Net::Response &response);
    void visitEnded(int index, const QStringList &links);
    void listLinks();
    void finishIfIdle();

    Net::HttpEngine *engine;
    Settings settings;
    std::vector<Entry> entries;
    QSet<QString> listed;
    QHash<int, Net::RequestId> inFlight;
    int next = 0;                       // the next entry to visit
    int listedUpTo = 0;                 // entries whose links have been listed
    int visiting = 0;
    int endedVisits = 0;
    bool stopping = false;
    bool ended = false;
};

} // namespace Cli
