#include "cli/checker.h"

#include "rows/resultcolumns.h"

namespace Cli {

Checker::Checker(Net::HttpEngine *engine, std::vector<ResultRow> *rows,
                 const CheckJob::Options &options, QObject *parent)
    : QObject(parent), rows(rows), job(engine, options),
      countAttempts(engine->politeness().retries > 0)
{
    connect(&job, &CheckJob::rowChecked, this, &Checker::checked);
    connect(&job, &CheckJob::finished, this, &Checker::finished);
}

// From the event loop, so that finished() never comes before the caller waits for it. The
// rows go to the job in list order, which sends them in that order as places free.
void Checker::start()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (size_t row = 0; row < rows->size(); ++row)
                job.check({row, (*rows)[row].cells.text(ResultsTable::UrlColumn), {}});
            if (job.isIdle())
                emit finished();
        },
        Qt::QueuedConnection);
}

void Checker::stop()
{
    job.stop();
}

// A cancelled row (stopped) stays as it was loaded.
void Checker::checked(const CheckedRow &row)
{
    if (row.cancelled)
        return;
    ResultRow &result = (*rows)[size_t(row.id)];
    result.checked = true;
    result.timings = row.timings;
    if (countAttempts)
        result.attempts = row.attempts;
    result.cells = row.cells;
    ++doneRows;
}

} // namespace Cli
