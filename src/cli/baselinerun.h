#pragma once

#include "rows/resultrow.h"

#include <QSet>
#include <QString>

#include <vector>

namespace Cli {

// What setting a run against a saved one (--baseline) found.
struct BaselineCounts
{
    int added = 0;                  // "new"
    int fixed = 0;
    int changed = 0;
    int same = 0;
    int worse = 0;                  // rows that got worse (Baseline::gotWorse)
};

// Sets each checked row's `baseline` to its mark against `saved` (Baseline::compare, `failOn`
// the failing classes) and counts the marks. A row left unchecked (a run cut short) is not
// compared: it keeps an empty mark and is counted nowhere.
BaselineCounts applyBaseline(std::vector<ResultRow> *rows, const std::vector<ResultRow> &saved,
                             const QSet<QString> &failOn);

// "baseline: new N, fixed N, changed N, same N", the summary's line.
QString baselineLine(const BaselineCounts &counts);

// --fail-on-new: 128 + the signal for a run a signal ended; otherwise 1 when a row got worse,
// 0 when none did.
int exitStatusOnNew(const BaselineCounts &counts, int signal);

} // namespace Cli
