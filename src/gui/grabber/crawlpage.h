#pragma once

#include "net/httpengine.h"

#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class CrawlBatch;
class EntryIndex;
class QMutex;

// Crawl pages created and not yet destroyed. Changed only on the GUI thread, in the
// constructor and the destructor.
extern int grabThreadCount;

// What one scan lets its pages list: no link of a page at depth maxDepth or deeper (the start
// page is at depth 0, its links at depth 1), and no address that an exclude pattern matches as
// a whole. Shared by the pages of the scan; GUI thread.
struct CrawlBounds
{
    int maxDepth = -1;                          // -1: no bound
    QList<QRegularExpression> excludes;         // anchored patterns
    bool depthReached = false;                  // the depth bound has been logged

    bool excluded(const QString &address) const;
};

// Crawls one page for the Site Grabber: a HEAD through the engine, then for an HTML page a GET
// (over the same kept-alive connection) whose on-site links, collected on the page pool, go to
// the end of the dialog's list through the batch. Lives on the GUI thread; every member
// function runs there. Deletes itself once its page is done.
class CrawlPage : public QObject
{
    Q_OBJECT

public:
    // `depth`: the page's distance from the start page; `bounds` (none: no bounds) decide which
    // of its links are listed.
    CrawlPage(QObject *parent, Net::HttpEngine *engine, const QUrl &url, QMutex *listMutex,
              EntryIndex *entries, CrawlBatch *batch, int depth = 0,
              std::shared_ptr<CrawlBounds> bounds = nullptr);
    // A page deleted with its request still out takes the request back without an answer.
    ~CrawlPage() override;

    // Sends the HEAD.
    void start();

    // The dialog is closing: no GET is sent any more, the request in flight is cancelled (its
    // handler then ends the page soon) and found links are not listed.
    void stop();

    const QUrl url;
    const int depth;
    // The list entry the page was handed out for: its links are listed as found on it. The
    // text of `url` unless the dialog says otherwise.
    QString entry;

private:
    friend class CrawlBatch;

    void headAnswered(const Net::Response &response);
    void getAnswered(const Net::Response &response);
    void linksFound(const QStringList &links);
    // Logs the page's last line and deletes it.
    void finish(const char *line);

    Net::HttpEngine *engine;
    QMutex *listMutex;
    EntryIndex *entries;                // the list's index, guarded by listMutex too
    CrawlBatch *batch;
    QString address;                    // what is sent: url fully encoded
    Net::RequestId request = 0;
    bool onNetwork = false;
    bool stopRequested = false;
    QStringList foundLinks;             // handed back by the page pool, listed by the batch
    std::shared_ptr<CrawlBounds> bounds;
};

// The pages whose links came back since the event loop last turned, listed in one go: one
// lock, one insertion for all their new entries in page order (painted once, afterwards); then
// each page's last log line and its deletion. GUI thread.
class CrawlBatch : public QObject
{
    Q_OBJECT

public:
    CrawlBatch(QMutex *listMutex, EntryIndex *entries, QObject *parent = nullptr);

    void add(CrawlPage *page);
    // Lists what is waiting now.
    void flush();

private:
    QMutex *listMutex;
    EntryIndex *entries;
    QList<CrawlPage *> waiting;
    bool flushQueued = false;
};
