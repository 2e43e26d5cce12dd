#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

#include <vector>

// How the results table's rows are ordered for a sort, for Load Order and for removals. Plain
// functions over cell texts and load serials; the table itself is reordered by TableRows.
namespace RowOrdering {

// Orders two cells of `column` for a sort in `order`: negative when `a` goes first, positive
// when `b` does, 0 when neither does (the load order then decides). In the time, size and
// code columns numeric texts compare as numbers and come before any other text ("ERROR");
// other texts compare case-insensitively. A descending sort reverses all of that, but empty
// cells (no item, or only spaces) go last in both directions.
int compareCells(int column, const QString &a, const QString &b, Qt::SortOrder order);

// The rows in sorted order: element i is the row that goes to place i. `texts` holds the
// column's cells, a null QString where a row has no item; `serials` the rows' load serials,
// which break ties.
std::vector<int> sortedRows(int column, const QStringList &texts,
                            const std::vector<quint32> &serials, Qt::SortOrder order);

// The rows in the order they were loaded in, by their serials.
std::vector<int> loadOrderRows(const std::vector<quint32> &serials);

// Rows whose address (trimmed text) an earlier row has already, in ascending order.
std::vector<int> repeatedAddressRows(const QStringList &addresses);

// Every row of a table of `rowCount` rows but `removed` (ascending), in table order, then
// the `removed` ones: moving the rows so and dropping the tail removes them in one go.
std::vector<int> keptRowsFirst(int rowCount, const std::vector<int> &removed);

} // namespace RowOrdering
