#pragma once

#include "grabber/crawlhandover.h"
#include "jobs/batch.h"
#include "jobs/crawlentry.h"
#include "jobs/crawljob.h"
#include "net/httpengine.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMap>
#include <QStringList>
#include <QTimer>

#include <memory>

class EntryIndex;
class QListWidgetItem;
class QShowEvent;
class QUrl;

namespace Ui {
class Grabber;
}

// The Site Grabber dialog: crawls a site from a start address through a CrawlJob, at most two
// pages at a time (or as many as the preferences say when it opens), and hands the addresses it
// found to the main window. The scan loop runs on the GUI thread, inside the Scan slot, and
// keeps the list as its queue: it hands every entry to the job once, and the job's pages append
// the links they find. "Obey robots.txt", Max pages, Max depth and Exclude set the job's
// rules for a scan (see CrawlJob); these controls keep their state in QSettings.
//
// The list, its index and the progress bar are touched on the GUI thread only (asserted in
// debug builds): the job's signals come there. New entries join the list at once; what the
// list and the progress bar show is painted at most about 30 times a second.
class Grabber : public QDialog
{
    Q_OBJECT

public:
    // Every request goes through `engine`; without one the dialog makes an engine of its own.
    explicit Grabber(QWidget *parent = nullptr, Net::HttpEngine *engine = nullptr);
    ~Grabber() override;

    // Every way of closing ends here: the scan in progress stops handing out pages and cancels
    // the requests in flight, so it returns (and the hand-over happens) at once.
    void done(int result) override;

    // Pages handed out and not yet finished with, those waiting for a place included.
    int grabThreadCount() const { return pagesHoldingPlaces() + pagesWaiting; }

    // Chosen with Add All or Add Selected; read by the main window once the dialog has closed.
    QStringList grabbedUrls;
    // Beside each of grabbedUrls, the page it was first found on; empty for the start page.
    QStringList grabbedFoundOn;
    // Beside each of grabbedUrls, what the crawl knew of it, and the links it read.
    CrawlHandOver handOver;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_scanButton_clicked();
    void on_addButton_clicked();
    void on_cancelButton_clicked();
    void updateurl(const QUrl &url);
    void on_addSelectdButton_clicked();

private:
    void loadSettings();
    void saveSettings() const;
    // The job's rules from the controls; a pattern that is no regular expression is logged.
    // `patterns`: the Exclude lines in force, in the job's order.
    CrawlOptions scanOptions(QStringList *patterns) const;
    // The scan's line of how many links each Exclude pattern kept out.
    void logExcluded() const;
    // Hands the entry to the job once a place is free; false when Max pages refused it.
    bool handOut(const QString &text);

    // The job's reports.
    void logStep(const QString &address, CrawlJob::Step step);
    void logLine(const char *step, const QString &address) const;
    void pageIsHtml(const QString &address);
    void markDisallowed(const QString &address);
    // The entries found since the event loop last turned, in one insertion; then the last log
    // line of each page whose entries they are.
    void listFound(std::vector<CrawlEntry> &&found);
    void endListingPages();
    bool listSitemapOrphans();

    // Appends the entry to grabbedUrls and where it was found to grabbedFoundOn.
    void grab(const QListWidgetItem *item);

    // What the progress bar shows: set at once, painted at display rate.
    void setProgress(int maximum, int value);
    void paintProgress();
    void assertGuiThread() const;

    // Pages that hold one of the places: in the job, or ended with their entries still to be
    // listed.
    int pagesHoldingPlaces() const;
    // Pages that may hold a place at once: the preferences' Site Grabber workers.
    int places = 2;
    Net::SiteAccess access;         // the preferences' headers, cookies and certificate rule
    // The preferences' Follow redirects, read when the dialog opens.
    bool followRedirects = false;
    // The preferences' "Check #fragments": the crawl keeps each page's fragment names.
    bool checkFragments = false;
    // The site's sitemaps have been loaded for the comparison.
    bool sitemapIn = false;

    Ui::Grabber *ui;
    std::unique_ptr<Net::HttpEngine> ownEngine;     // set when no engine was given
    Net::HttpEngine *engine;
    CrawlJob *job;
    // Entry texts already handed to the job; kept from one scan to the next.
    QMap<QString, bool> visitedUrls;
    EntryIndex *entries;
    Batch<CrawlEntry> *found;
    // Pages that ended while their entries waited in `found`: they end once listed.
    QStringList listingPages;
    bool closed = false;
    // Pages waiting in handOut for a place. There is more than one when Scan was pressed while
    // a scan waited: the new scan runs inside that wait, and the pages of the scans further
    // out can go on only once it has ended.
    int pagesWaiting = 0;
    // Scans running, nested ones counted: a scan started inside another's wait shares its
    // robots.txt verdicts, read once for the outermost press of Scan.
    int scansRunning = 0;
    // The Exclude lines of the scan in progress, as CrawlJob::excludedCounts() counts them.
    QStringList excludePatterns;

    int progressMaximum = 0;
    int progressValue = 0;
    QElapsedTimer sincePainted;
    QTimer paintTimer;
};
