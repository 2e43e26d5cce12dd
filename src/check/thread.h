#pragma once

#include "check/metadata.h"

#include <QElapsedTimer>
#include <QString>
#include <QThread>

class BodyCollector;
class QMutex;
class QNetworkReply;
class QTableWidget;

// Number of check workers created and not yet destroyed. Changed only on the GUI thread.
extern int checkThreadCount;

// Checks one row of the results table. Created on the GUI thread and never moved, so only
// run() and the reply handling it calls execute on the new thread; constructor, destructor,
// cancel() and httpRequestFinished() run on the GUI thread. Deletes itself once its reply has
// been handled.
class Thread : public QThread
{
    Q_OBJECT

public:
    explicit Thread(QObject *parent = nullptr);
    ~Thread() override;

    QTableWidget *table = nullptr;
    QMutex *mutex = nullptr;
    int row = 0;
    QElapsedTimer clock;
    // The table generation this worker was made for, and the live one (read under `mutex`;
    // Clear All advances it). When they differ, the row is no longer this worker's row and
    // nothing is written. Without `tableGeneration` the row always counts as current.
    const quint64 *tableGeneration = nullptr;
    quint64 generation = 0;

    // GUI thread: reads the row's address under `mutex` and starts the thread. The address is
    // read here, not on the worker thread, because the user edits cells on the GUI thread
    // without taking the lock.
    void startCheck();

    // GUI thread: the window is closing. Ends the request (or keeps it from being sent) and
    // makes the handler write nothing; the worker still ends and deletes itself.
    void cancel();

public slots:
    void httpRequestFinished(QNetworkReply *reply);

protected:
    void run() override;

private:
    // What the worker thread took from the finished reply; read by the GUI-thread handler.
    struct Answer
    {
        bool sent = false;          // a request went out
        bool complete = false;      // a whole HTTP answer arrived
        int status = 0;
        qint64 size = 0;            // every body byte received, also those not kept
        bool redirect = false;      // status 300..309: `location` goes to column 5
        QString location;
        bool html = false;          // Content-Type starts with "text/html"
        QString encoding;           // upper-cased charset= label, empty when there is none
        bool hasMetadata = false;   // status 200 HTML: `metadata` was extracted
        PageMetadata metadata;
        QString replyAddress;       // display form of the reply's URL, for the log
    };

    bool rowIsCurrent() const;
    void takeAnswer(QNetworkReply *reply, BodyCollector *collector);
    void handOver(QNetworkReply *reply);
    void writeRow();

    QString address;                // column 0 as read by startCheck()
    Answer answer;
    bool handedOver = false;        // worker thread only
    bool cancelled = false;         // GUI thread only
};
