/*
 * Turns finished rows into the process's exit status and the text of the closing summary. One
 * summaryLines() takes the rows, derives the tally and the first ERROR lines, and passes them to
 * the other, which does all the formatting, so rows held in memory and rows merged piece by piece
 * read the same.
 */
#include "cli/outcome.h"

#include "net/withoutpassword.h"
#include "rows/duplicateflags.h"
#include "rows/resultcolumns.h"
#include "rows/rowfilter.h"

namespace Cli {

int exitStatus(const std::vector<ResultRow> &rows, const QSet<QString> &failOn, int signal)
{
    // A signal outranks whatever the rows say: SIGINT, number 2, gives 130 even when a row's class
    // is in failOn.
    if (signal != 0)
        return 128 + signal;
    for (const ResultRow &row : rows) {
        if (failOn.contains(statusClass(row.cells)))
            return 1;
    }
    return 0;
}

QStringList summaryLines(const std::vector<ResultRow> &rows, qint64 elapsedMs, bool interrupted,
                         int errorLines)
{
    QStringList firstErrors;
    int errors = 0;
    for (const ResultRow &row : rows) {
        // The order of the two tests matters: errors grows only for ERROR rows, and goes on
        // growing past the limit. With errorLines 10 and 12 such rows, ten lines are kept and
        // errors ends at 12, which later gives "... and 2 more ERROR rows".
        if (statusClass(row.cells) != QLatin1String("error") || ++errors > errorLines)
            continue;
        firstErrors << errorLine(row);
    }
    return summaryLines(tally(rows, duplicateFlags(rows)), firstErrors, errors, elapsedMs,
                        interrupted, errorLines);
}

QStringList summaryLines(const Tally &counts, const QStringList &firstErrors, int errorRows,
                         qint64 elapsedMs, bool interrupted, int errorLines)
{
    QStringList lines;
    QString first = interrupted ? QStringLiteral("interrupted: ") : QString();
    first += QStringLiteral("checked %1 of %2 in %3 s: 2xx %4, 3xx %5, 4xx %6, 5xx %7, ")
                 .arg(counts.checked)
                 .arg(counts.rows)
                 .arg(QString::number(elapsedMs / 1000.0, 'f', 1))
                 .arg(counts.ok)
                 .arg(counts.redirects)
                 .arg(counts.clientErrors)
                 .arg(counts.serverErrors);
    if (counts.other > 0)
        first += QStringLiteral("other %1, ").arg(counts.other);
    first += QStringLiteral("ERROR %1").arg(counts.errors);
    lines << first;
    lines << QStringLiteral("duplicate titles %1, duplicate h1 %2, duplicate descriptions %3, "
                            "MORE THAN ONE! %4")
                 .arg(counts.duplicateTitles)
                 .arg(counts.duplicateH1s)
                 .arg(counts.duplicateDescriptions)
                 .arg(counts.moreThanOne);
    // Cut again here because a caller of this overload may hand over more lines than errorLines.
    lines << firstErrors.mid(0, errorLines);
    if (errorRows > errorLines)
        lines << QStringLiteral("... and %1 more ERROR rows").arg(errorRows - errorLines);
    return lines;
}

QString errorLine(const ResultRow &row)
{
    return QStringLiteral("ERROR ") + Net::withoutPassword(row.cells.text(ResultsTable::UrlColumn))
           + QStringLiteral(": ") + row.cells.cell(ResultsTable::CodeColumn).toolTip;
}

} // namespace Cli
