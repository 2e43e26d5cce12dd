#include "grabber/gthread.h"

#include "net/network.h"
#include "grabber/entryindex.h"
#include "grabber/links.h"
#include "html/htmldocument.h"
#include "html/pagedecode.h"

#include <QDebug>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <exception>

int grabThreadCount = 0;

GThread::GThread(QObject *parent, QListWidget *listWidget, QMutex *listMutex, const QUrl &url,
                 EntryIndex *entries)
    : QThread(parent), listWidget(listWidget), listMutex(listMutex), url(url), entries(entries)
{
    qRegisterMetaType<QNetworkReply *>();
    ++grabThreadCount;
}

GThread::~GThread()
{
    --grabThreadCount;
}

// Worker thread: sends the HEAD and waits in the event loop, which drives the requests and runs
// the GET that the answer handler queues to the manager; the handler ends the loop.
void GThread::run()
{
    QNetworkAccessManager network;
    request = Network::makeRequest(url.toString(QUrl::FullyEncoded));
    // Connected first, so each answer is read on this thread before the handler is queued.
    connect(&network, &QNetworkAccessManager::finished, &network,
            [this](QNetworkReply *reply) { readAnswer(reply); });
    connect(&network, SIGNAL(finished(QNetworkReply*)), this,
            SLOT(httpRequestFinished(QNetworkReply*)));

    QNetworkReply *head = network.head(request);
    Network::armOverallTimeout(head);
    manager = &network;
    if (stopRequested)                  // stop() came before the manager could be seen
        head->abort();
    qDebug() << "Headed " << Network::displayAddress(url.toString()) << ", threads "
             << grabThreadCount;

    exec();
    manager = nullptr;
}

// Worker thread, queued by the HEAD's answer handler.
void GThread::sendGet()
{
    QNetworkReply *reply = manager.load()->get(request);
    collector = new BodyCollector(reply);
    Network::armOverallTimeout(reply);
    qDebug() << "Started " << Network::displayAddress(url.toString()) << ", threads "
             << grabThreadCount;
    if (stopRequested)
        reply->abort();
}

// Worker thread, right before the answer handler is queued: the HEAD verdict, and for the GET
// of a page answered with 200 the page's links. A broken transfer (timed out, reset, aborted)
// is no answer at all.
void GThread::readAnswer(QNetworkReply *reply)
{
    const bool complete = Network::gotCompleteAnswer(reply);
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (reply->operation() == QNetworkAccessManager::HeadOperation) {
        headSaysHtml = complete && contentType.startsWith(QLatin1String("text/html"));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!complete || status != 200 || stopRequested)
        return;
    collector->drain();
    try {
        const HtmlDocument document =
            HtmlDocument::fromHtml(decodePage(collector->body(), charsetLabel(contentType)));
        foundLinks = collectLinks(document, reply->url());
    } catch (const std::exception &) {
        // A fault of the HTML layer costs this page's links, nothing more: the handler still
        // ends the worker.
        foundLinks.clear();
    }
}

// GUI thread, queued from the worker's manager: selects the worker's entry and has the GET sent
// for an HTML page, or lists the page's new links; then, at the end, stops and deletes the worker.
void GThread::httpRequestFinished(QNetworkReply *reply)
{
    if (reply->operation() == QNetworkAccessManager::HeadOperation) {
        if (headSaysHtml && !stopRequested) {
            {
                QMutexLocker locker(listMutex);
                entries->select(url.toString());
            }
            headState = 1;
            QMetaObject::invokeMethod(manager.load(), [this] { sendGet(); },
                                      Qt::QueuedConnection);
            return;
        }
        qDebug() << "Skipped " << Network::displayAddress(url.toString()) << ", threads "
                 << grabThreadCount;
        headState = 2;
        finish();
        return;
    }

    if (!stopRequested && !foundLinks.isEmpty()) {
        QMutexLocker locker(listMutex);
        for (const QString &link : qAsConst(foundLinks)) {
            if (!entries->contains(link))
                entries->append(link);
        }
    }
    qDebug() << "Done " << Network::displayAddress(url.toString()) << ", threads "
             << grabThreadCount;
    finish();
}

// GUI thread.
void GThread::stop()
{
    stopRequested = true;
    if (QNetworkAccessManager *network = manager) {
        QMetaObject::invokeMethod(network, [network] {
            const QList<QNetworkReply *> replies = network->findChildren<QNetworkReply *>();
            for (QNetworkReply *reply : replies)
                reply->abort();
        }, Qt::QueuedConnection);
    }
}

// GUI thread, inside the answer handler: the deferred delete would never run inside the scan
// loop's nested event processing, so grabThreadCount would never fall.
void GThread::finish()
{
    quit();
    requestInterruption();
    wait();
    delete this;
}
