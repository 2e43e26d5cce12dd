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
            // Rows checked already (by a crawl's answer) are counted done and not sent.
            for (size_t row = 0; row < rows->size(); ++row) {
                if ((*rows)[row].checked) {
                    ++doneRows;
                    continue;
                }
                job.check({row, (*rows)[row].cells.text(ResultsTable::UrlColumn), {}});
            }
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
    takeAnswer(&(*rows)[size_t(row.id)], row, countAttempts);
    ++doneRows;
}

void takeAnswer(ResultRow *result, const CheckedRow &row, bool countAttempts)
{
    result->checked = true;
    result->timings = row.timings;
    if (countAttempts)
        result->attempts = row.attempts;
    result->cells = row.cells;
    result->redirects = row.redirects;
    result->h1Text = row.page && !row.metadata.h1Texts.isEmpty() ? row.metadata.h1Texts.first()
                                                                 : QString();
    result->contentType = row.contentType;
    result->xRobotsTag = row.xRobotsTag;
    result->titleLength = row.titleLength();
    result->descriptionLength = row.descriptionLength();
    result->wordCount = row.wordCount();
}

} // namespace Cli
