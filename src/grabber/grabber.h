#pragma once

#include <QDialog>
#include <QMap>
#include <QMutex>
#include <QStringList>

#include <memory>

class CrawlBatch;
class EntryIndex;
class QShowEvent;
class QUrl;

namespace Net {
class HttpEngine;
}

namespace Ui {
class Grabber;
}

// The Site Grabber dialog: crawls a site from a start address with at most two CrawlPage
// workers and hands the addresses it found to the main window. The scan loop runs on the GUI
// thread, inside the Scan slot.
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

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_scanButton_clicked();
    void on_addButton_clicked();
    void on_cancelButton_clicked();
    void updateurl(const QUrl &url);
    void on_addSelectdButton_clicked();

private:
    // Workers that hold one of the two places: grabThreadCount less the ones that updateurl has
    // created and that still wait to be started.
    int runningWorkers() const;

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
};
