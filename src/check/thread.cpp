#include "check/thread.h"

#include "net/network.h"
#include "results/metadatacells.h"
#include "results/resultstable.h"
#include "html/pagedecode.h"

#include <QDebug>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTableWidget>
#include <QUrl>

#include <exception>

int checkThreadCount = 0;

Thread::Thread(QObject *parent)
    : QThread(parent)
{
    // The handler is queued across threads with the reply as its argument.
    static const int replyType = qRegisterMetaType<QNetworkReply *>();
    Q_UNUSED(replyType)
}

// GUI thread, from the handler (or the window's teardown for a worker never started).
Thread::~Thread()
{
    --checkThreadCount;
}

void Thread::cancel()
{
    cancelled = true;
    requestInterruption();
    quit();     // sticks even when exec() has not been entered yet
}

void Thread::startCheck()
{
    {
        QMutexLocker locker(mutex);
        if (rowIsCurrent()) {
            const QTableWidgetItem *item = table->item(row, ResultsTable::UrlColumn);
            address = item ? item->text() : QString();
        }
    }
    start(QThread::InheritPriority);
}

// Worker thread: checks under tableMutex that the row is still its own, sends the GET, waits
// in exec(). The reply is taken apart here, as it finishes, and only then handed to the GUI
// thread.
void Thread::run()
{
    bool current = false;
    {
        QMutexLocker locker(mutex);
        current = rowIsCurrent();
    }
    if (!current || isInterruptionRequested()) {
        handOver(nullptr);      // nothing sent: the handler only ends and deletes the worker
        return;
    }

    QNetworkAccessManager manager;
    BodyCollector *collector = nullptr;
    // The only connection to the manager's signal; it runs here, on the manager's thread.
    connect(&manager, &QNetworkAccessManager::finished, &manager,
            [this, &collector](QNetworkReply *reply) {
                takeAnswer(reply, collector);
                handOver(reply);
            });
    answer.replyAddress = Network::displayAddress(address);
    QNetworkReply *reply = manager.get(Network::makeRequest(address));
    collector = new BodyCollector(reply);
    Network::armOverallTimeout(reply);
    answer.sent = true;
    qDebug() << "Started " << row << " " << QUrl(address, QUrl::TolerantMode) << ", threads "
             << checkThreadCount;

    exec();

    if (!handedOver) {
        // cancel() ended the loop before the reply finished. Aborting finishes it, which
        // normally hands the (incomplete) answer over at once.
        reply->abort();
        if (!handedOver)
            handOver(nullptr);
    }
}   // the manager, the reply and the collector go here, on this thread

// Worker thread, as the reply finishes: everything the handler writes is taken from the reply
// now, the page decoded and its metadata extracted, so the GUI thread only fills cells.
void Thread::takeAnswer(QNetworkReply *reply, BodyCollector *collector)
{
    collector->drain();
    answer.replyAddress = Network::displayAddress(reply->url().toString());
    // A transfer that broke off (closed, reset, timed out, aborted) is no answer, whatever
    // status line and part of a body had arrived.
    answer.complete = Network::gotCompleteAnswer(reply);
    if (!answer.complete)
        return;

    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.size = collector->totalSize();
    if (answer.status >= 300 && answer.status <= 309) {
        answer.redirect = true;
        answer.location = QString::fromUtf8(reply->rawHeader("Location"));
    }

    // Case-sensitive on purpose: "TEXT/HTML" and "Charset=" are not recognised.
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (!contentType.startsWith(QLatin1String("text/html")))
        return;
    answer.html = true;
    answer.encoding = charsetLabel(contentType);
    if (answer.status != 200)
        return;
    try {
        answer.metadata = extractMetadata(decodePage(collector->body(), answer.encoding));
        answer.hasMetadata = true;
    } catch (const std::exception &error) {
        // Whatever a page holds, the worker must still end and free its place.
        qWarning() << "Page not parsed" << answer.replyAddress << error.what();
    }
}

// Worker thread: queues the handler on the GUI thread, where this object lives.
void Thread::handOver(QNetworkReply *reply)
{
    handedOver = true;
    QMetaObject::invokeMethod(this, "httpRequestFinished", Qt::QueuedConnection,
                              Q_ARG(QNetworkReply *, reply));
}

// Either thread, with `mutex` held.
bool Thread::rowIsCurrent() const
{
    return (!tableGeneration || *tableGeneration == generation) && row >= 0
           && row < table->rowCount();
}

// GUI thread, queued from the worker thread once the answer has been taken apart: writes the
// row, ends exec(), waits, deletes this. The reply is still alive (the worker thread sits in
// exec() until quit()), but everything needed was already read from it.
void Thread::httpRequestFinished(QNetworkReply *reply)
{
    Q_UNUSED(reply)
    if (answer.sent && !cancelled)
        writeRow();

    const bool done = answer.sent && answer.complete && answer.html;
    if (answer.sent && !done)
        qDebug() << "Done, body skipped " << answer.replyAddress << ", threads "
                 << checkThreadCount;
    quit();
    requestInterruption();
    wait();
    if (done)
        qDebug() << "Done " << row << " " << QUrl(address, QUrl::TolerantMode) << ", threads "
                 << checkThreadCount;
    delete this;
}

// GUI thread. A row that is no longer this worker's (Clear All since) is left alone.
void Thread::writeRow()
{
    {
        QMutexLocker locker(mutex);
        if (!rowIsCurrent())
            return;
        const qint64 elapsed = clock.isValid() ? clock.elapsed() : 0;
        if (elapsed != 0)
            table->setItem(row, ResultsTable::TimeColumn,
                           new QTableWidgetItem(QString::number(elapsed)));
        if (!answer.complete) {
            table->setItem(row, ResultsTable::CodeColumn,
                           new QTableWidgetItem(QLatin1String(ResultsTable::kError)));
            return;
        }
        if (answer.size > 0)
            table->setItem(row, ResultsTable::SizeColumn,
                           new QTableWidgetItem(QString::number(answer.size)));
        if (answer.status != 0) {
            table->setItem(row, ResultsTable::CodeColumn,
                           new QTableWidgetItem(QString::number(answer.status)));
            if (answer.redirect)
                table->setItem(row, ResultsTable::RedirectColumn,
                               new QTableWidgetItem(answer.location));
        } else {
            table->setItem(row, ResultsTable::CodeColumn,
                           new QTableWidgetItem(QLatin1String(ResultsTable::kError)));
        }
    }
    if (!answer.html)
        return;
    QMutexLocker locker(mutex);
    if (!rowIsCurrent())
        return;
    if (!answer.encoding.isEmpty())
        table->setItem(row, ResultsTable::EncodingColumn, new QTableWidgetItem(answer.encoding));
    if (answer.hasMetadata)
        writeMetadata(table, row, answer.metadata);
}
