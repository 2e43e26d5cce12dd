#pragma once

#include "net/httpengine.h"
#include "net/robotstxt.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>

#include <memory>

class CrawlBatch;
struct CrawlBounds;
class EntryIndex;
class QListWidgetItem;
class QShowEvent;
class QUrl;

namespace Ui {
class Grabber;
}

struct GrabScan;

// The Site Grabber dialog: crawls a site from a start address with at most two CrawlPage
// workers (or as many as the preferences say when it opens) and hands the addresses it found to the main window. The scan loop runs on the GUI
// thread, inside the Scan slot. With "Obey robots.txt" checked, each host's robots.txt is read
// once per scan before its first page is fetched; the page bound, the depth bound and the
// exclude patterns limit the crawl. These controls keep their state in QSettings.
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

    // Chosen with Add All or Add Selected; read by the main window once the dialog has closed.
    QStringList grabbedUrls;
    // Beside each of grabbedUrls, the page it was first found on; empty for the start page.
    QStringList grabbedFoundOn;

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
    // Hands the entry in `row` to a worker, or holds it until its host's robots.txt is in, or
    // greys it out when robots.txt disallows it.
    void handOut(GrabScan &scan, int row);
    void fetchRobots(const QString &origin, const QUrl &page);
    void robotsAnswered(const QString &origin, const Net::Response &response);
    // `entry`: the list entry the page stands for; empty: the text of `url`.
    void updateurl(const QUrl &url, int depth, const std::shared_ptr<CrawlBounds> &bounds,
                   const QString &entry = QString());
    // Appends the entry to grabbedUrls and where it was found to grabbedFoundOn.
    void grab(const QListWidgetItem *item);

    // Workers that hold one of the places: grabThreadCount less the ones that updateurl has
    // created and that still wait to be started.
    int runningWorkers() const;
    // Workers that may run at once, from the preferences.
    int workerPlaces = 2;

    Ui::Grabber *ui;
    std::unique_ptr<Net::HttpEngine> ownEngine;     // set when no engine was given
    Net::HttpEngine *engine;
    // Guards the entries of listWidget and of entries; never held while events are processed.
    QMutex listMutex;
    // Entry texts already handed to a worker; kept from one scan to the next.
    QMap<QString, bool> visitedUrls;
    EntryIndex *entries;
    // Lists the links of the pages that came back since the event loop last turned.
    CrawlBatch *batch;
    bool closed = false;
    // Workers created by updateurl and not yet started or deleted. There is more than one when
    // Scan was pressed while a scan waited for a place: the new scan runs inside that wait, and
    // the waiting workers of the scans further out can go on only once it has ended.
    int waitingWorkers = 0;
    // The scans running, outermost first: a scan started inside another's wait for a place
    // shares its robots.txt verdicts, read once for the outermost press of Scan.
    QList<GrabScan *> scans;
    QHash<QString, RobotsTxt::Rules> robotsRules;       // by origin: the verdicts in
    QHash<QString, Net::RequestId> robotsFetching;      // by origin: robots.txt requests out
};
