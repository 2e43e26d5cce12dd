#pragma once

#include "cli/formats.h"
#include "cli/resultrow.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace Cli {

// The class of a row's HTTP Code cell, by the window's rule (RowFilter::statusClassOf), as
// --fail-on names it: "2xx" to "5xx", "other" for any other status, "error" for ERROR, and an
// empty text for a row not checked.
QString statusClass(const RowCells &row);

// 128 + the signal for a run that a signal ended; otherwise 1 when a row's class is in
// `failOn`, 0 when none is.
int exitStatus(const std::vector<ResultRow> &rows, const QSet<QString> &failOn, int signal);

// What the summary reports, counted over the rows.
struct Tally
{
    int rows = 0;
    int checked = 0;
    int ok = 0;                     // 2xx
    int redirects = 0;              // 3xx
    int clientErrors = 0;           // 4xx
    int serverErrors = 0;           // 5xx
    int other = 0;
    int errors = 0;                 // ERROR
    int duplicateTitles = 0;        // rows whose title stands in another row too
    int duplicateH1s = 0;
    int duplicateDescriptions = 0;
    int moreThanOne = 0;            // rows with at least one marker
};
Tally tally(const std::vector<ResultRow> &rows, const std::vector<DuplicateFlags> &flags);

// The summary's lines: the counts, then one line per ERROR row (address without password,
// reason), at most `errorLines` of them and a line for the rest.
QStringList summaryLines(const std::vector<ResultRow> &rows, qint64 elapsedMs, bool interrupted,
                         int errorLines = 10);

} // namespace Cli
