#pragma once

#include "jobs/sitemapjob.h"

#include <QObject>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QStringList>

class QEvent;
class QStatusBar;
class QWidget;

namespace Net {
class HttpEngine;
}

// The window's remote sitemap loads: one SitemapJob per address given to load(), in the
// order of its answers, reported in the window's way. An index read logs "sitemapindex" and
// shows each listed address in the status bar; a followed redirect is logged; an answer other
// than 200 (or none at all, or a redirect not followed) queues the "Error" box, and so does a
// robots.txt that lists no sitemap; a body that holds no sitemap shows nothing. The boxes are
// shown one after another, never one inside another's event loop. A urlset's addresses are
// handed on through sitemapRead(). GUI thread.
//
// Closing `boxParent` (the window) ends every load at once and silently: the requests still
// out are discarded, so nothing they bring is shown, and nothing queued is sent.
class SitemapLoads : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxInFlight = SitemapJob::kMaxInFlight;
    static constexpr int kMaxHops = SitemapJob::kMaxHops;

    // `engine`, `statusBar` and `boxParent` outlive this object; the error boxes are
    // parented to `boxParent`.
    SitemapLoads(Net::HttpEngine *engine, QStatusBar *statusBar, QWidget *boxParent,
                 QObject *parent = nullptr);
    ~SitemapLoads() override;

    // Starts a new load of the sitemap, index or robots.txt at `address`.
    void load(const QString &address);
    // Ends every load: the requests still out are discarded, queued requests, bodies being
    // parsed and error boxes not yet shown are dropped.
    void stop();

    // Loads not yet ended: with requests queued, out or being parsed.
    int loadsInProgress() const { return int(jobs.size()); }
    // Requests handed to the engine and not yet answered.
    int requestsOut() const;

signals:
    // A urlset of one of the loads, its addresses for the table.
    void sitemapRead(const SitemapUrls &sitemap);
    // No load is in progress and no "Error" box is waiting or open: nothing more happens
    // until the next load.
    void loadsEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showIndex(const QString &url, const QStringList &sitemaps);
    void showProblem(const SitemapProblem &problem);
    void ended(SitemapJob *job);
    // `details`: the address and what it answered, behind the box's Show Details button.
    void queueErrorBox(const QString &text, const QString &details);
    void endIfSettled();

    struct ErrorBox
    {
        QString text;
        QString details;
    };

    Net::HttpEngine *engine;
    QStatusBar *statusBar;
    QWidget *boxParent;

    QSet<SitemapJob *> jobs;
    QQueue<ErrorBox> errorBoxes;        // the "Error" boxes still to show
    bool showingErrorBoxes = false;
};
