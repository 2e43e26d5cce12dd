#pragma once

#include "rows/resultrow.h"
#include "rows/tally.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace Cli {

// 128 + the signal for a run that a signal ended; otherwise 1 when a row's class is in
// `failOn`, 0 when none is.
int exitStatus(const std::vector<ResultRow> &rows, const QSet<QString> &failOn, int signal);

// The summary's lines: the counts, then one line per ERROR row (address without password,
// reason), at most `errorLines` of them and a line for the rest.
QStringList summaryLines(const std::vector<ResultRow> &rows, qint64 elapsedMs, bool interrupted,
                         int errorLines = 10);
// The same from the counts and the lines of the first ERROR rows (errorLine()), for rows that
// are not held together (a merge written as it is read); `errorRows` counts every ERROR row.
QStringList summaryLines(const Tally &counts, const QStringList &firstErrors, int errorRows,
                         qint64 elapsedMs, bool interrupted, int errorLines = 10);
// An ERROR row's line: its address without password and the reason.
QString errorLine(const ResultRow &row);

} // namespace Cli
