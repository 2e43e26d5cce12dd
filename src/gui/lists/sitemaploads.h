#pragma once

#include "formats/sitemapxml.h"
#include "net/httpengine.h"

#include <QHash>
#include <QObject>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>

class QEvent;
class QStatusBar;
class QWidget;

// The remote sitemap loads in progress: the addresses each has asked for, its own request
// queue, the answers it waits for and the error boxes still to show. Lives on the GUI thread;
// only SitemapXml::readSitemap() runs on its parser thread.
//
// A load is one address typed into Load from Sitemap URL with everything it leads to. It
// requests each address once (SitemapXml::requestKey), so indexes that list themselves or each
// other end, and it keeps at most kMaxInFlight requests going at a time, so an index of
// thousands of sitemaps on one host opens no more than six connections there and no more than
// six bodies wait for the parser. A request's place is given back only once its body has been
// parsed.
//
// A 301, 302, 303, 307 or 308 answer with a Location is followed (the Location resolved against
// the address asked for) up to kMaxHops times, on the request's own place in the queue; every
// hop is a request of the load like any other, so a hop to an address the load has asked for
// already ends that chain with the "Error" box. The document is what the last answer holds.
//
// An address given to load() whose path is /robots.txt is read as a robots.txt: the sitemaps
// its Sitemap lines list are requests of the same load, in file order; a robots.txt that lists
// none shows the "No sitemap listed in robots.txt" box.
//
// Only a complete status-200 answer is read; a body cut short at Net::kMaxKeptBody is no
// document (no rows, no box), nor is gzip data (inflated whatever the Content-Type) that is
// broken or inflates to more than SitemapXml::kMaxXml; every other answer, a cancelled one
// too, a chain of more than kMaxHops redirects too, shows the "Error" box.
// Closing `boxParent` (the window) ends every load at once and silently: the requests still
// out are discarded, so nothing they bring is shown, and nothing queued is sent.
class SitemapLoads : public QObject
{
    Q_OBJECT

public:
    // GUI thread: appends one row per address at the end of the table, returns how many.
    using RowAppender = std::function<int(const QStringList &addresses)>;

    static constexpr int kMaxInFlight = 6;
    static constexpr int kMaxHops = 5;

    // `engine`, `statusBar` and `boxParent` outlive this object; the error boxes are
    // parented to `boxParent`.
    SitemapLoads(Net::HttpEngine *engine, RowAppender appendRows, QStatusBar *statusBar,
                 QWidget *boxParent, QObject *parent = nullptr);
    // Discards the requests still out and waits for a parse in progress.
    ~SitemapLoads() override;

    // Starts a new load of the sitemap or index at `address`.
    void load(const QString &address);
    // Ends every load: the requests still out are discarded (their handlers never run), queued
    // requests, bodies waiting for the parser and error boxes not yet shown are dropped.
    void stop();

    // Loads not yet ended: with requests queued, out or being parsed.
    int loadsInProgress() const { return int(loads.size()); }
    // Requests handed to the engine and not yet answered.
    int requestsOut() const { return int(sent.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Wanted
    {
        QString address;
        bool robots = false;            // read as a robots.txt
        int hops = 0;                   // redirects followed to reach `address`
    };
    struct Load
    {
        QSet<QString> requested;        // SitemapXml::requestKey of every address asked for
        QQueue<Wanted> waiting;         // not yet handed to the engine
        int inFlight = 0;               // sent, and not yet answered and parsed
    };
    struct Sent
    {
        quint64 load = 0;
        Net::RequestId id = 0;
        Wanted wanted;
    };

    void request(quint64 load, const QString &address, bool robots = false);
    void send(quint64 load);
    void sendOne(quint64 load, const Wanted &wanted);
    void gotXML(quint64 number, const Net::Response &response);
    bool redirect(quint64 load, const Wanted &wanted, const Net::Response &response);
    void gotRobots(quint64 load, const Net::Response &response);
    void release(quint64 load);
    void parse(quint64 load, const QString &url, const QByteArray &body);
    void parsed(quint64 load, const QString &url, const SitemapXml::Sitemap &sitemap);
    void queueErrorBox(const QString &text = QStringLiteral("Requested URL is not accessible"));

    Net::HttpEngine *engine;
    RowAppender appendRows;
    QStatusBar *statusBar;
    QWidget *boxParent;

    QHash<quint64, Load> loads;
    QHash<quint64, Sent> sent;          // keyed by the request's own number
    quint64 lastLoad = 0;
    quint64 lastRequest = 0;
    QQueue<QString> errorBoxes;         // the texts of the "Error" boxes still to show
    bool showingErrorBoxes = false;
    QThreadPool parser;
};
