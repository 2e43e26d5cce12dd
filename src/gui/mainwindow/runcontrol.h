#pragma once

#include "jobs/batch.h"
#include "jobs/checkrow.h"
#include "net/siteaccess.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class CheckJob;
struct Preferences;
class QProgressBar;
class QStatusBar;
class QWidget;
class ResultsRows;

namespace Net {
class HttpEngine;
}

// The window's run control: START's walk over the rows (or Check Selected Again's over the
// chosen ones), Pause and Stop, the progress bar and the status bar's messages, and the rows'
// checks, which one CheckJob carries out for every walk, so nested walks share its places.
// Finished rows are written into the table in batches. GUI thread only: the walk runs inside
// the slot that starts it and waits in nested loops that let every other slot run.
class RunControl : public QObject
{
    Q_OBJECT

public:
    // What the walk works on, all the window's and outliving this object. `stopRequested` and
    // `paused` are the window's run flags.
    struct Window
    {
        Net::HttpEngine *engine = nullptr;
        ResultsRows *rows = nullptr;
        QProgressBar *progressBar = nullptr;
        QStatusBar *statusBar = nullptr;
        bool *stopRequested = nullptr;
        bool *paused = nullptr;
        const Preferences *preferences = nullptr;
    };

    explicit RunControl(const Window &window, QObject *parent = nullptr);
    ~RunControl() override;

    // START: a walk over every row.
    void start();
    // A walk over every row (null `chosen`) or over the chosen rows in their order.
    void walkRows(const std::vector<int> *chosen);
    void pause();
    // Stops the walk; the rows' waits off the network (for another attempt, for their host)
    // end at once, those on the network go on.
    void stop();
    // Ends the waits off the network only: Clear All.
    void endWaits();
    // Hands one row out: its clock starts now, it waits for a free place, then goes out.
    void dispatch(int row);

    // Ends the walk and every check: called when the window closes and when it goes.
    void shutDownChecks();

    // Checks handed out and not yet written (their rows, or nothing for a row gone).
    int checkThreadCount() const { return checks; }
    // Checks whose request is on the network and not answered yet.
    int checksOnNetwork() const;
    // No check handed out, and none left with the job.
    bool isIdle() const;
    // A walk or a check is running: rows must keep their places.
    bool busy() const { return walksRunning > 0 || checks > 0; }

private:
    // A row out with the job: where its cells go, and for which table.
    struct Dispatched
    {
        int row = 0;
        quint64 generation = 0;
        CheckRow check;             // its address and clock, for the job
        bool sent = false;
    };

    void makeJob();
    Net::SiteAccess siteAccess() const;
    template <class Change>
    void withoutImmediatePaint(QWidget *widget, Change change);
    void checked(const CheckedRow &row);
    void writeBatch(std::vector<CheckedRow> &&finished);
    void writeRow(int row, const CheckedRow &checked) const;
    // Logs the check's last line and lets its place go.
    void ended(const CheckedRow &row);

    Window window;
    // Paints the progress bar and the status bar a walk has changed without painting them.
    QTimer paintTimer;
    std::unique_ptr<CheckJob> job;
    Batch<CheckedRow> batch;
    QHash<quint64, Dispatched> dispatched;
    quint64 lastId = 0;
    int checks = 0;
    // Dispatched and sent, not ended yet.
    int sentChecks = 0;
    // The row waiting with the job for a place: the innermost dispatch's. A dispatch nested in
    // another's wait takes the outer one's row back, which waits again once its loop runs.
    quint64 waitingId = 0;
    // Walks running, nested ones counted too.
    int walksRunning = 0;
    // Advanced by shutDownChecks: a walk or dispatch that sees it change stops at once.
    quint64 shutDowns = 0;
    // Set while shutDownChecks waits for the checks: a START pressed meanwhile does nothing,
    // and rows that end meanwhile are not written.
    bool shuttingDown = false;
};
