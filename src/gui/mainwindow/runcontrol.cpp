// MainWindow run control: Start, Pause, Stop, the dispatch of check workers, and ending them
// when the window closes.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "net/withoutpassword.h"
#include "results/resultsrows.h"
#include "results/resultstable.h"
#include "check/check.h"
#include "html/pagepool.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QSet>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QTableWidget>
#include <QThreadPool>
#include <QTimer>

namespace {

// How long closing the window lets aborted workers hand back their replies before it simply
// joins their threads.
const int kShutDownWaitMs = 10 * 1000;

// One pass of a waiting loop: blocks until an event arrives, then handles what is pending.
// Everything the loops wait for (a worker's reply handler, Pause, Stop, Clear All, closing)
// happens in an event on this thread, so no pass is wasted and no processor is kept busy.
void waitForEvents()
{
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

void MainWindow::on_startButton_clicked()
{
    walkRows(nullptr);
}

// Walks the rows top to bottom (or only `chosen`, in its order) and hands each to a check
// worker, as many at a time as the preferences say (two unless changed). Runs inside the slot;
// every other slot, a second Start included, can run in its waiting loops.
void MainWindow::walkRows(const std::vector<int> *chosen)
{
    if (shuttingDown)
        return;         // the window is closing: no new walk behind its back
    stopRequested = false;
    paused = false;
    const quint64 walkShutDowns = shutDowns;
    quint64 walkGeneration = 0;
    const auto count = [this, chosen] {
        return chosen ? int(chosen->size()) : ui->tableWidget->rowCount();
    };
    {
        QMutexLocker locker(&tableMutex);
        const int rowCount = count();
        if (rowCount == 0) {
            ui->statusbar->showMessage(tr("Nothing to do"), 5000);
            return;
        }
        ui->progressBar->setMinimum(0);
        ui->progressBar->setMaximum(rowCount);
        walkGeneration = rows->generation();
    }
    ++walksRunning;
    const auto walkEnds = qScopeGuard([this] { --walksRunning; });

    // The row count is read again before every row, so rows loaded during the walk are
    // handed out too. After Clear All (and perhaps a new list) the walk ends: row i of a new
    // table is not the row it was about to hand out.
    for (int i = 0; i < count() && rows->generation() == walkGeneration; ++i) {
        const int row = chosen ? chosen->at(size_t(i)) : i;
        {
            QMutexLocker locker(&tableMutex);
            ui->progressBar->setValue(i);
            const QTableWidgetItem *item = ui->tableWidget->item(row, ResultsTable::UrlColumn);
            ui->statusbar->showMessage(Net::withoutPassword(item ? item->text() : QString()),
                                       3000);
        }
        if (stopRequested)
            return;
        while (paused && shutDowns == walkShutDowns && rows->generation() == walkGeneration)
            waitForEvents();
        if (shutDowns != walkShutDowns)
            return;
        if (rows->generation() != walkGeneration)
            break;
        updateurl(row);
        if (shutDowns != walkShutDowns)
            return;
    }

    QMutexLocker locker(&tableMutex);
    ui->progressBar->setValue(rows->generation() == walkGeneration ? count() : 0);
    ui->statusbar->showMessage(tr("All requests sent..."), 5000);
}

void MainWindow::on_pauseButton_clicked()
{
    paused = !paused;
    ui->statusbar->showMessage(tr("Paused"), 3000);
}

// Only the walk looks at the flag, at the top of each row; workers already made go on.
void MainWindow::on_stopButton_clicked()
{
    stopRequested = true;
    ui->statusbar->showMessage(tr("Stopped"), 3000);
}

// Dispatches one row: makes its check (whose clock starts now, so the wait for a free place
// counts in its time), waits while the preferences' number of other requests are on the
// network (or too many answered pages wait for the parser: the bound on unwritten checks keeps
// the bodies held for the parser few), sends it. Both bounds are read on every pass, so new
// preferences apply from the next request.
void MainWindow::updateurl(int row)
{
    const quint64 dispatchShutDowns = shutDowns;
    auto *worker = new Check(this);
    worker->table = ui->tableWidget;
    worker->mutex = &tableMutex;
    worker->row = row;
    worker->tableGeneration = rows->generationCounter();
    worker->generation = rows->generation();
    worker->engine = &engine;
    worker->batch = &checkBatch;
    ++checkThreadCount;
    worker->clock.start();
    while ((checksOnNetwork >= preferences.checksAtATime
            || checkThreadCount > preferences.maxUnwrittenChecks())
           && shutDowns == dispatchShutDowns && rows->generation() == worker->generation)
        waitForEvents();
    if (shutDowns != dispatchShutDowns || rows->generation() != worker->generation) {
        delete worker;      // never started: the window is closing or the row is gone
        return;
    }
    startedChecks.insert(worker);
    connect(worker, &QObject::destroyed, this,
            [this, worker] { startedChecks.remove(worker); });
    worker->startCheck();
}

// Ends the walk (it sees `shutDowns` change when control returns to it), cancels the requests
// in flight and waits until every started check has ended, so none outlives the window. Checks
// made but not started belong to a dispatch further down the stack, which deletes them.
void MainWindow::shutDownWorkers()
{
    ++shutDowns;
    shuttingDown = true;
    const auto done = qScopeGuard([this] { shuttingDown = false; });
    if (startedChecks.isEmpty())
        return;

    // Each cancelled check gets its answer back as an event here and deletes itself without
    // writing its row; one being parsed ends when the pool hands its page back.
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(kShutDownWaitMs);
    while (!startedChecks.isEmpty() && guard.isActive()) {
        for (Check *check : qAsConst(startedChecks))
            check->cancel();
        waitForEvents();
    }
    if (startedChecks.isEmpty())
        return;
    // Still not ended (a page the parser is slow on): wait for the parser, then let whatever
    // it handed back run; what remains goes now.
    pagePool().waitForDone();
    QCoreApplication::sendPostedEvents();
    const QSet<Check *> left = startedChecks;
    for (Check *check : left) {
        check->cancel();
        delete check;
    }
}
