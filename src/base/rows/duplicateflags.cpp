/*
 * Flags title, h1 and description texts that occur in two or more rows of the same column. Each
 * column takes two passes over the rows, one counting and one flagging, so the first occurrence is
 * flagged as well as the later ones.
 */
#include "rows/duplicateflags.h"

#include "rows/resultcolumns.h"

#include <QHash>

bool canBeDuplicate(const RowCells::Cell &cell)
{
    return cell.present && !cell.moreThanOne && !cell.text.isEmpty();
}

std::vector<DuplicateFlags> duplicateFlags(const std::vector<ResultRow> &rows)
{
    // One entry per row, at the row's own index.
    std::vector<DuplicateFlags> flags(rows.size());
    for (int column : kDuplicateColumns) {
        QHash<QString, int> counts;
        for (const ResultRow &row : rows) {
            const RowCells::Cell &cell = row.cells.cell(column);
            if (canBeDuplicate(cell))
                ++counts[cell.text];
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            const RowCells::Cell &cell = rows[i].cells.cell(column);
            // Texts A, B, A count as 2, 1, 2: the first and third rows are flagged.
            if (!canBeDuplicate(cell) || counts.value(cell.text) < 2)
                continue;
            if (column == ResultsTable::TitleColumn)
                flags[i].title = true;
            else if (column == ResultsTable::H1Column)
                flags[i].h1 = true;
            else
                flags[i].description = true;
        }
    }
    return flags;
}
