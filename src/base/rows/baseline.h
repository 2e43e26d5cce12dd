#pragma once

#include "rows/resultrow.h"

#include <QSet>
#include <QString>
#include <QVector>

#include <vector>

// A run set against a saved one (its jsonl or results file): rows are matched by address, the
// n-th occurrence of an address in the run with the n-th in the saved rows.
namespace Baseline {

enum class Mark {
    New,        // no saved row has its address (or fewer occurrences of it)
    Fixed,      // in a failing status class before and not now
    Changed,    // the status, the redirect or a page field differs
    Same,
};

struct Comparison
{
    Mark mark = Mark::New;
    int saved = -1;                 // the saved row it matched; -1 for a new row
    QVector<int> changedColumns;    // the columns that differ, in column order
};

// The columns compared: the status, the redirect target and the six page fields. Time, size
// and encoding are not: they vary from run to run without anything being wrong.
bool isCompared(int column);

// One comparison per row of `rows`. `failing`: the status classes (rows/tally.h) that count
// as failing, for "fixed".
std::vector<Comparison> compare(const std::vector<ResultRow> &rows,
                                const std::vector<ResultRow> &saved,
                                const QSet<QString> &failing);

// "new", "fixed", "changed", "same": the names jsonl and the reports use.
QString markName(Mark mark);

// The row got worse against the saved run: it is in a failing class now and was not before,
// or it is new and in one.
bool gotWorse(const ResultRow &row, const Comparison &comparison,
              const std::vector<ResultRow> &saved, const QSet<QString> &failing);

} // namespace Baseline
