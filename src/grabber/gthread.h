#pragma once

#include <QNetworkRequest>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <atomic>

class BodyCollector;
class EntryIndex;
class QListWidget;
class QMutex;
class QNetworkAccessManager;
class QNetworkReply;

// Number of crawl workers created and not yet destroyed. Changed only on the GUI thread.
extern int grabThreadCount;

// Crawls one page for the Site Grabber: HEAD, then for an HTML page a GET whose on-site links
// go to the end of the dialog's list. Created on the GUI thread and never moved: only run() and
// the work it queues execute on the new thread; the answer handler runs on the GUI thread,
// which ends the thread and deletes the worker.
class GThread : public QThread
{
    Q_OBJECT

public:
    GThread(QObject *parent, QListWidget *listWidget, QMutex *listMutex, const QUrl &url,
            EntryIndex *entries);
    ~GThread() override;

    // GUI thread: the dialog is closing. No GET is sent any more and the request in flight is
    // aborted, so the answer handler comes soon and ends the worker.
    void stop();

    QListWidget *listWidget;
    QMutex *listMutex;
    QUrl url;
    // 0: waiting for the HEAD verdict; 1: HTML, GET it; 2: not HTML, stop.
    std::atomic<int> headState{0};

public slots:
    void httpRequestFinished(QNetworkReply *reply);

protected:
    void run() override;

private:
    void sendGet();
    void readAnswer(QNetworkReply *reply);
    void finish();

    EntryIndex *entries;                // the list's index, guarded by listMutex too
    std::atomic<bool> stopRequested{false};
    // Set by run() once the manager exists; the object the GUI thread queues work to.
    std::atomic<QNetworkAccessManager *> manager{nullptr};

    // Worker thread only; the answer handler reads the two results after readAnswer has filled
    // them (the queued call that runs the handler is posted after readAnswer has returned).
    QNetworkRequest request;
    BodyCollector *collector = nullptr;
    bool headSaysHtml = false;
    QStringList foundLinks;
};
