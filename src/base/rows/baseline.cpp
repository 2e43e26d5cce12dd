/*
 * Compares a run's result rows with a saved run. compare() pairs rows by address and occurrence,
 * lists the columns that differ and gives each pair a mark. Each result stands at the index of its
 * row and refers to the saved row by index, which gotWorse() follows to judge failure before and
 * now.
 */
#include "rows/baseline.h"

#include "rows/resultcolumns.h"
#include "rows/tally.h"

#include <QHash>

namespace Baseline {

// Columns before TitleColumn other than these two are left out, so a difference in one of them
// alone still gives Same.
bool isCompared(int column)
{
    return column == ResultsTable::CodeColumn || column == ResultsTable::RedirectColumn
           || column >= ResultsTable::TitleColumn;
}

std::vector<Comparison> compare(const std::vector<ResultRow> &rows,
                                const std::vector<ResultRow> &saved,
                                const QSet<QString> &failing)
{
    // Each address's saved rows in order; the n-th occurrence in the run takes the n-th.
    QHash<QString, QVector<int>> savedByAddress;
    savedByAddress.reserve(int(saved.size()));
    for (int i = 0; i < int(saved.size()); ++i)
        savedByAddress[saved[size_t(i)].cells.text(ResultsTable::UrlColumn)].append(i);
    QHash<QString, int> taken;

    std::vector<Comparison> comparisons(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const RowCells &now = rows[i].cells;
        const QString address = now.text(ResultsTable::UrlColumn);
        int &occurrence = taken[address];
        const QVector<int> candidates = savedByAddress.value(address);
        Comparison &comparison = comparisons[i];
        // An address found three times in the run but twice in the saved rows leaves the third
        // without a partner, and its Comparison stays as constructed.
        if (occurrence >= candidates.size())
            continue;
        comparison.saved = candidates.at(occurrence++);
        const RowCells &before = saved[size_t(comparison.saved)].cells;
        for (int column = 0; column < ResultsTable::ColumnCount; ++column) {
            if (!isCompared(column))
                continue;
            const RowCells::Cell &a = now.cell(column);
            const RowCells::Cell &b = before.cell(column);
            if (a.present != b.present || a.text != b.text || a.moreThanOne != b.moreThanOne)
                comparison.changedColumns.append(column);
        }
        const bool wasFailing = failing.contains(statusClass(before));
        const bool failsNow = failing.contains(statusClass(now));
        // Tested before Changed, because a repaired row nearly always differs too: with 404's
        // class in `failing` and 200's not, going from 404 to 200 changes the code cell, yet
        // counts as Fixed.
        if (wasFailing && !failsNow)
            comparison.mark = Mark::Fixed;
        else if (!comparison.changedColumns.isEmpty())
            comparison.mark = Mark::Changed;
        else
            comparison.mark = Mark::Same;
    }
    return comparisons;
}

QString markName(Mark mark)
{
    switch (mark) {
    case Mark::New:
        return QStringLiteral("new");
    case Mark::Fixed:
        return QStringLiteral("fixed");
    case Mark::Changed:
        return QStringLiteral("changed");
    case Mark::Same:
        break;
    }
    return QStringLiteral("same");
}

// A failing row without a saved partner counts as worse; one that failed before does not, even if
// its code went from 404 to 500 with both classes in `failing`. `saved` must be the vector given
// to compare(), since the comparison holds an index into it.
bool gotWorse(const ResultRow &row, const Comparison &comparison,
              const std::vector<ResultRow> &saved, const QSet<QString> &failing)
{
    if (!failing.contains(statusClass(row.cells)))
        return false;
    if (comparison.saved < 0)
        return true;
    return !failing.contains(statusClass(saved[size_t(comparison.saved)].cells));
}

} // namespace Baseline
