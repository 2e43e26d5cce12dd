#pragma once

#include "rows/pagemetadata.h"
#include "rows/resultcolumns.h"

#include <QString>

#include <array>

// One row of the results table as plain values, for code that has no table widget (the
// command-line checker): what stands in each of the twelve cells, written by the same rules a
// check uses for the table's items. TableExport renders rows of these as it renders the table.
class RowCells
{
public:
    struct Cell
    {
        bool present = false;           // an item stands in the cell; its text may be empty
        bool moreThanOne = false;       // the red "MORE THAN ONE!" marker
        QString text;
        QString toolTip;                // the ERROR cell's reason
    };

    explicit RowCells(const QString &address = QString());

    const Cell &cell(int column) const { return cells[column]; }
    bool has(int column) const { return cells[column].present; }
    // The cell's text; empty for a cell without an item.
    const QString &text(int column) const { return cells[column].text; }

    void set(int column, const QString &text, const QString &toolTip = QString());
    void setMoreThanOne(int column);

    // Columns 6 to 11 from a page's fields, as writeMetadata() leaves the table's row: one
    // title or h1 gives its text and two or more the marker; the last description and the
    // last keywords stand; the first robots and canonical, the marker when there are more.
    // Nothing is coloured blue here: duplicates are a matter of the whole list.
    void setMetadata(const PageMetadata &metadata);

private:
    std::array<Cell, ResultsTable::ColumnCount> cells;
};
