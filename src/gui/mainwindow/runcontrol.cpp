#include "mainwindow/runcontrol.h"

#include "html/pagepool.h"
#include "jobs/checkjob.h"
#include "net/withoutpassword.h"
#include "results/displayrate.h"
#include "results/resultsrows.h"
#include "results/resultstablewidget.h"
#include "results/resultstable.h"
#include "results/rowfacts.h"
#include "settings/preferences.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTableWidget>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

namespace {

// How long closing the window lets aborted checks hand back their answers before it simply
// drops them.
const int kShutDownWaitMs = 10 * 1000;

// One pass of a waiting loop: blocks until an event arrives, then handles what is pending.
// Everything the loops wait for (an answer, Pause, Stop, Clear All, closing) happens in an
// event on this thread, so no pass is wasted and no processor is kept busy.
void waitForEvents()
{
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The window's texts keep the window's translation context.
QString windowText(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

} // namespace

RunControl::RunControl(const Window &window, QObject *parent)
    : QObject(parent), window(window),
      batch([this](std::vector<CheckedRow> &&rows) { writeBatch(std::move(rows)); }, this)
{
    makeJob();
    paintTimer.setSingleShot(true);
    paintTimer.setInterval(DisplayRate::kFrameMs);
    connect(&paintTimer, &QTimer::timeout, this, [this] {
        this->window.progressBar->update();
        this->window.statusBar->update();
    });
}

RunControl::~RunControl() = default;

void RunControl::makeJob()
{
    CheckJob::Options options;
    options.places = window.preferences->checksAtATime;
    job = std::make_unique<CheckJob>(window.engine, options);
    connect(job.get(), &CheckJob::rowSent, this, [this](quint64 id) {
        const auto out = dispatched.find(id);
        if (out == dispatched.end())
            return;
        out->sent = true;
        ++sentChecks;
        qDebug() << "Started " << out->row << " " << QUrl(out->check.address, QUrl::TolerantMode)
                 << ", threads " << checks;
    });
    connect(job.get(), &CheckJob::rowChecked, this, &RunControl::checked);
}

// The headers and cookies of the preferences go to the hosts of the rows in the table now
// (and those the preferences name), whichever rows this walk hands out; not to the hosts of the
// links leaving the site that a crawl listed, which the user never gave.
Net::SiteAccess RunControl::siteAccess() const
{
    const Net::SiteAccess named = window.preferences->siteAccess();
    if (!named.sendsCredentials())
        return named;
    QStringList addresses;
    const int rowCount = window.rows->rowCount();
    addresses.reserve(rowCount);
    const QTableWidget *table = window.rows->table();
    for (int row = 0; row < rowCount; ++row) {
        if (!RowFacts::crawlFacts(table, row).offSite)
            addresses << window.rows->address(row);
    }
    return window.preferences->siteAccess(addresses);
}

int RunControl::checksOnNetwork() const
{
    return job->onNetwork();
}

bool RunControl::isIdle() const
{
    return checks == 0 && job->isIdle();
}

void RunControl::start()
{
    walkRows(nullptr);
}

// Walks the rows top to bottom (or only `chosen`, in its order) and hands each out, as many
// on the network at a time as the preferences say (two unless changed).
void RunControl::walkRows(const std::vector<int> *chosen)
{
    if (shuttingDown)
        return;         // the window is closing: no new walk behind its back
    *window.stopRequested = false;
    *window.paused = false;
    ResultsRows *rows = window.rows;
    const quint64 walkShutDowns = shutDowns;
    const auto count = [rows, chosen] {
        return chosen ? int(chosen->size()) : rows->rowCount();
    };
    const int rowCount = count();
    if (rowCount == 0) {
        window.statusBar->showMessage(windowText("Nothing to do"), 5000);
        return;
    }
    window.progressBar->setMinimum(0);
    window.progressBar->setMaximum(rowCount);
    job->setAccess(siteAccess());
    const quint64 walkGeneration = rows->generation();
    ++walksRunning;
    const auto walkEnds = qScopeGuard([this] { --walksRunning; });

    // The row count is read again before every row, so rows loaded during the walk are
    // handed out too. After Clear All (and perhaps a new list) the walk ends: row i of a new
    // table is not the row it was about to hand out.
    for (int i = 0; i < count() && rows->generation() == walkGeneration; ++i) {
        const int row = chosen ? chosen->at(size_t(i)) : i;
        withoutImmediatePaint(window.progressBar, [&] { window.progressBar->setValue(i); });
        // START passes by the rows the crawl has filled; Check Selected Again checks them.
        if (!chosen && RowFacts::isFilled(rows->table(), row))
            continue;
        withoutImmediatePaint(window.statusBar, [&] {
            window.statusBar->showMessage(Net::withoutPassword(rows->address(row)), 3000);
        });
        if (*window.stopRequested)
            return;
        while (*window.paused && shutDowns == walkShutDowns
               && rows->generation() == walkGeneration)
            waitForEvents();
        if (shutDowns != walkShutDowns)
            return;
        if (rows->generation() != walkGeneration)
            break;
        dispatch(row);
        if (shutDowns != walkShutDowns)
            return;
    }

    window.progressBar->setValue(rows->generation() == walkGeneration ? count() : 0);
    window.statusBar->showMessage(windowText("All requests sent..."), 5000);
}

// QStatusBar::showMessage and QProgressBar::setValue repaint at once; for every row of a walk
// that would cost more than the check. The change is made with the widget's updates held off
// (the attribute alone: setUpdatesEnabled() would repaint the widget and its children), and
// both widgets are painted together, at most about 30 times a second.
template <class Change>
void RunControl::withoutImmediatePaint(QWidget *widget, Change change)
{
    const bool held = widget->testAttribute(Qt::WA_UpdatesDisabled);
    widget->setAttribute(Qt::WA_UpdatesDisabled, true);
    change();
    widget->setAttribute(Qt::WA_UpdatesDisabled, held);
    if (!paintTimer.isActive())
        paintTimer.start();
}

void RunControl::pause()
{
    *window.paused = !*window.paused;
    window.statusBar->showMessage(windowText("Paused"), 3000);
}

// Only the walk looks at the flag, at the top of each row; checks already handed out go on.
void RunControl::stop()
{
    *window.stopRequested = true;
    window.statusBar->showMessage(windowText("Stopped"), 3000);
    endWaits();
}

void RunControl::endWaits()
{
    job->endWaits();
}

// The row's clock starts before the wait, so the wait for a free place counts in its time.
// The row waits with the job, which sends it the moment a place frees (the preferences are
// read on every pass, so new ones apply from the next request). Only the innermost dispatch's
// row waits there: the others' loops do not run until the nested walk has returned.
void RunControl::dispatch(int row)
{
    const quint64 dispatchShutDowns = shutDowns;
    const quint64 generation = window.rows->generation();
    if (row < 0 || row >= window.rows->rowCount())
        return;                         // no row there: nothing to send
    ++checks;
    const quint64 id = ++lastId;
    Dispatched &out = dispatched[id];
    out.row = row;
    out.generation = generation;
    out.check = {id, window.rows->address(row), {}};
    out.check.clock.start();
    // Sent, and perhaps ended (and gone) already.
    const auto sent = [this, id] {
        const auto out = dispatched.constFind(id);
        return out == dispatched.cend() || out->sent;
    };
    // Puts the row with the job, in the place of an outer dispatch's row, unless it is there.
    const auto wait = [this, id, &sent] {
        if (waitingId != 0 && waitingId != id)
            job->withdraw(waitingId);
        waitingId = id;
        job->setFollowRedirects(window.preferences->followRedirects);
        job->setPlaces(window.preferences->checksAtATime);     // may send it
        if (!sent() && !job->isWaiting(id))
            job->check(dispatched.value(id).check, CheckJob::Queue::First);
    };
    while (!sent() && shutDowns == dispatchShutDowns && window.rows->generation() == generation) {
        wait();
        if (!sent())
            waitForEvents();
    }
    if (waitingId == id)
        waitingId = 0;
    // Never sent: the window is closing or the row is gone.
    if (!sent()) {
        job->withdraw(id);
        dispatched.remove(id);
        --checks;
    }
}

// A row the job has ended: into the batch, written when the event loop next turns. Rows that
// end while the window closes, and cancelled ones, are not written.
void RunControl::checked(const CheckedRow &row)
{
    if (!dispatched.contains(row.id))
        return;
    if (!row.parseError.isEmpty())
        qWarning() << "Page not parsed" << row.parseError.constData();
    if (row.cancelled || shuttingDown) {
        ended(row);
        return;
    }
    batch.add(row);
}

// Every row first, then the log lines: the view repaints only the cells that changed, once,
// when the event loop next paints (switching its updates off and on here would repaint all of
// it for every batch).
void RunControl::writeBatch(std::vector<CheckedRow> &&finished)
{
    ResultsRows::assertGuiThread();
    for (const CheckedRow &row : finished) {
        const auto out = dispatched.constFind(row.id);
        if (out == dispatched.cend() || shuttingDown)
            continue;
        // A row that is no longer this check's (Clear All since) is left alone.
        if (out->generation == window.rows->generation() && out->row >= 0
            && out->row < window.rows->rowCount())
            writeRow(out->row, row);
    }
    for (const CheckedRow &row : finished)
        ended(row);
    // The session's first answers, all written: the columns fit what they now hold.
    if (checks == 0 && !shuttingDown) {
        if (auto *table = dynamic_cast<ResultsTableWidget *>(window.rows->table()))
            table->fitColumnsToAnswersOnce();
    }
}

void RunControl::writeRow(int row, const CheckedRow &checked) const
{
    RowFacts::writeChecked(window.rows->table(), row, checked);
}

// The count in the line still includes this check.
void RunControl::ended(const CheckedRow &row)
{
    const auto out = dispatched.constFind(row.id);
    if (out == dispatched.cend())
        return;
    const QUrl url(out->check.address, QUrl::TolerantMode);
    if (row.complete && row.html)
        qDebug() << "Done " << out->row << " " << url << ", threads " << checks;
    else
        qDebug() << "Done, body skipped " << Net::withoutPassword(url.toString()) << ", threads "
                 << checks;
    dispatched.erase(out);
    --sentChecks;
    --checks;
}

// Ends the walk (it sees `shutDowns` change when control returns to it), cancels the requests
// in flight and waits until every check sent has ended, none of them writing its row. Checks
// handed out but not sent belong to a dispatch further down the stack, which ends them.
void RunControl::shutDownChecks()
{
    ++shutDowns;
    shuttingDown = true;
    const auto done = qScopeGuard([this] { shuttingDown = false; });
    batch.flushNow();       // finished, not written: only their last lines
    if (waitingId != 0)
        job->withdraw(waitingId);   // its dispatch sees the shut-down and ends it
    if (sentChecks == 0)
        return;

    // Each cancelled check's answer comes back as an event here; one being parsed ends when
    // the pool hands its page back.
    job->stop();
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(kShutDownWaitMs);
    while (sentChecks > 0 && guard.isActive())
        waitForEvents();
    if (sentChecks == 0)
        return;
    // Still not ended (a page the parser is slow on): wait for the parser, then let whatever
    // it handed back run; what remains goes now, with a job of its own, and a new job takes
    // the places.
    pagePool().waitForDone();
    QCoreApplication::sendPostedEvents();
    for (auto out = dispatched.begin(); out != dispatched.end();) {
        if (out->sent) {
            --checks;
            out = dispatched.erase(out);
        } else {
            ++out;
        }
    }
    sentChecks = 0;
    makeJob();
}
