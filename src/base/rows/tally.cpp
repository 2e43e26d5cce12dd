/*
 * Gives each row one status class name and counts a run's rows by it, together with their
 * duplicate flags and "more than one" marks. statusClass is the source of the names, so the
 * comparisons in tally and isBrokenClass depend on its exact spelling, "error" in lower case
 * included. An empty name means not checked. Tallies of separate groups of rows can be added up
 * with +=.
 */
#include "rows/tally.h"

#include "rows/resultcolumns.h"
#include "rows/rowfilter.h"

QString statusClass(const RowCells &row)
{
    using RowFilter::StatusClass;
    const QString code = row.has(ResultsTable::CodeColumn)
                                 ? row.text(ResultsTable::CodeColumn)
                                 : QString();
    switch (RowFilter::statusClassOf(code)) {
    case StatusClass::NotChecked:
        return QString();
    case StatusClass::Success:
        return QStringLiteral("2xx");
    case StatusClass::Redirect:
        return QStringLiteral("3xx");
    case StatusClass::ClientError:
        return QStringLiteral("4xx");
    case StatusClass::ServerError:
        return QStringLiteral("5xx");
    case StatusClass::Error:
        return QStringLiteral("error");
    case StatusClass::Other:
        break;
    }
    return QStringLiteral("other");
}

bool isBrokenClass(const QString &type)
{
    // The same three names as in brokenClasses; a change to one needs the other.
    return type == QLatin1String("4xx") || type == QLatin1String("5xx")
           || type == QLatin1String("error");
}

QSet<QString> brokenClasses()
{
    return {QStringLiteral("4xx"), QStringLiteral("5xx"), QStringLiteral("error")};
}

Tally tally(const std::vector<ResultRow> &rows, const std::vector<DuplicateFlags> &flags)
{
    Tally counts;
    counts.rows = int(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const ResultRow &row = rows[i];
        const QString type = statusClass(row.cells);
        // Each checked row also raises exactly one of the six counters below, so those add up to
        // checked.
        if (!type.isEmpty())
            ++counts.checked;
        if (type == QLatin1String("2xx"))
            ++counts.ok;
        else if (type == QLatin1String("3xx"))
            ++counts.redirects;
        else if (type == QLatin1String("4xx"))
            ++counts.clientErrors;
        else if (type == QLatin1String("5xx"))
            ++counts.serverErrors;
        else if (type == QLatin1String("other"))
            ++counts.other;
        else if (type == QLatin1String("error"))
            ++counts.errors;
        // flags must hold an entry for each row in the same order; a shorter vector would be read
        // past its end.
        counts.duplicateTitles += flags[i].title ? 1 : 0;
        counts.duplicateH1s += flags[i].h1 ? 1 : 0;
        counts.duplicateDescriptions += flags[i].description ? 1 : 0;
        for (int column = ResultsTable::TitleColumn; column < ResultsTable::ColumnCount;
             ++column) {
            if (row.cells.cell(column).moreThanOne) {
                ++counts.moreThanOne;
                // A row counts once, however many of its columns are marked.
                break;
            }
        }
    }
    return counts;
}

Tally &Tally::operator+=(const Tally &added)
{
    // Each counter needs its own line here. Duplicates are summed as flagged, so a title shared
    // between two separately flagged groups of rows is not found by adding.
    rows += added.rows;
    checked += added.checked;
    ok += added.ok;
    redirects += added.redirects;
    clientErrors += added.clientErrors;
    serverErrors += added.serverErrors;
    other += added.other;
    errors += added.errors;
    duplicateTitles += added.duplicateTitles;
    duplicateH1s += added.duplicateH1s;
    duplicateDescriptions += added.duplicateDescriptions;
    moreThanOne += added.moreThanOne;
    return *this;
}
