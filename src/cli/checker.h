#pragma once

#include "rows/resultrow.h"
#include "jobs/checkjob.h"

#include <QObject>

#include <vector>

namespace Cli {

// What a check's row comes to in the output: the cells, the timings, the chain, the h1's text,
// and with `countAttempts` (the engine may retry) how many requests it took.
void takeAnswer(ResultRow *result, const CheckedRow &row, bool countAttempts);

// Checks every row of a list through a CheckJob, at most `options.places` on the network at
// once, and writes each row's cells as its check ends; a row `checked` already is left as it
// is. Lives on the main thread.
class Checker : public QObject
{
    Q_OBJECT

public:
    // `engine` and `rows` outlive the checker.
    Checker(Net::HttpEngine *engine, std::vector<ResultRow> *rows,
            const CheckJob::Options &options, QObject *parent = nullptr);

    void start();
    // Sends nothing more and cancels the requests in flight; their rows stay unchecked. Pages
    // being parsed are finished. finished() follows once nothing is left.
    void stop();

    int done() const { return doneRows; }
    int total() const { return int(rows->size()); }

signals:
    void finished();

private:
    void checked(const CheckedRow &row);

    std::vector<ResultRow> *rows;
    CheckJob job;
    int doneRows = 0;
    bool countAttempts = false;     // the engine may retry: each row says how often it tried
};

} // namespace Cli
