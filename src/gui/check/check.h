#pragma once

#include "net/httpengine.h"
#include "rows/pagemetadata.h"
#include "rows/rowcells.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class CheckBatch;
class QMutex;
class QTableWidget;

// Checks created and not yet written (destroyed). Changed only on the GUI thread.
extern int checkThreadCount;
// Checks whose request is on the network and not answered yet. GUI thread only.
extern int checksOnNetwork;

// Checks one row of the results table: one GET through the engine, the page parsed on the
// page pool when it is HTML with status 200, then the row written on the GUI thread (in a
// batch with the other rows finished by then, when a batch is given). Lives on the GUI thread;
// every member function runs there. Deletes itself once its row has been written.
class Check : public QObject
{
    Q_OBJECT

public:
    explicit Check(QObject *parent = nullptr);
    ~Check() override;

    QTableWidget *table = nullptr;
    QMutex *mutex = nullptr;
    int row = 0;
    QElapsedTimer clock;
    // The table generation this check was made for, and the live one (read under `mutex`;
    // Clear All advances it). When they differ, the row is no longer this check's row and
    // nothing is written. Without `tableGeneration` the row always counts as current.
    const quint64 *tableGeneration = nullptr;
    quint64 generation = 0;
    Net::HttpEngine *engine = nullptr;
    // Finished rows are written together when the event loop next turns; null: at once.
    CheckBatch *batch = nullptr;

    // Reads the row's address under `mutex` and sends the request; a row that is gone sends
    // nothing and the check ends.
    void startCheck();

    // The window is closing: ends the request (or keeps it from being sent) and makes the
    // handler write nothing; the check still ends and deletes itself.
    void cancel();

    // Writes the row; `mutex` is held by the caller. Used by the batch.
    void writeCells();

public slots:
    // Logs the check's last line and deletes it; the row has been written by then.
    void httpRequestFinished();

private:
    struct Answer
    {
        bool sent = false;          // a request went out
        bool complete = false;      // a whole HTTP answer arrived
        bool html = false;          // its Content-Type starts with "text/html"
        RowCells cells;             // columns 2 to 5 as the answer gives them
        bool hasMetadata = false;   // status 200 HTML: `metadata` was extracted
        PageMetadata metadata;
    };

    bool rowIsCurrent() const;
    void answered(const Net::Response &response);
    void ready();

    QString address;                // column 0 as read by startCheck()
    Answer answer;
    Net::RequestId request = 0;
    bool onNetwork = false;
    bool parsing = false;
    bool cancelled = false;
    bool finishing = false;
};

// The checks that finished since the event loop last turned, written in one go under one
// lock (the view paints the changed cells once, afterwards), then each check's log line and
// its deletion.
class CheckBatch : public QObject
{
    Q_OBJECT

public:
    explicit CheckBatch(QObject *parent = nullptr) : QObject(parent) {}

    void add(Check *check);
    // Writes what is waiting now (also used before the window goes).
    void flush();

private:
    QList<Check *> waiting;
    bool flushQueued = false;
};
