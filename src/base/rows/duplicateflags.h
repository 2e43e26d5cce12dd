#pragma once

#include "rows/resultcolumns.h"
#include "rows/resultrow.h"

#include <vector>

// The columns whose texts are marked blue when another row holds the same: title, h1,
// description.
const int kDuplicateColumns[] = {ResultsTable::TitleColumn, ResultsTable::H1Column,
                                 ResultsTable::DescriptionColumn};

// Which of a row's title, h1 and description texts stand in the same column of another row
// too. Markers and empty cells are never duplicates.
struct DuplicateFlags
{
    bool title = false;
    bool h1 = false;
    bool description = false;
};
std::vector<DuplicateFlags> duplicateFlags(const std::vector<ResultRow> &rows);

// A cell that can have a duplicate: present, not the marker, not empty.
bool canBeDuplicate(const RowCells::Cell &cell);
