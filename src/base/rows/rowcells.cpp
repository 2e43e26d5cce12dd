/*
 * Fills a row's twelve cells as plain values. set() is the one place that writes a whole cell, and
 * the marker and the page fields go through it. A field the page lacks leaves its cell as it was,
 * so `present` tells a missing element from an empty one.
 */
#include "rows/rowcells.h"

namespace {

// A single value stands; two or more give the marker.
void setOneOrMarker(RowCells *row, int column, const QStringList &values)
{
    if (values.size() == 1)
        row->set(column, values.first());
    else if (values.size() > 1)
        row->setMoreThanOne(column);
}

// The last value stands.
void setLast(RowCells *row, int column, const QStringList &values)
{
    if (!values.isEmpty())
        row->set(column, values.last());
}

} // namespace

RowCells::RowCells(const QString &address)
{
    set(ResultsTable::UrlColumn, address);
}

void RowCells::set(int column, const QString &text, const QString &toolTip)
{
    // The index is not checked, so `column` must be from 0 to ColumnCount - 1.
    Cell &cell = cells[column];
    cell.present = true;
    // Clears a marker left by an earlier write to the same cell.
    cell.moreThanOne = false;
    cell.text = text;
    cell.toolTip = toolTip;
}

void RowCells::setMoreThanOne(int column)
{
    set(column, QString::fromUtf8(ResultsTable::kMoreThanOne));
    // Has to follow set(), which resets the flag.
    cells[column].moreThanOne = true;
}

void RowCells::setMetadata(const PageMetadata &metadata)
{
    setOneOrMarker(this, ResultsTable::TitleColumn, metadata.titles);
    setOneOrMarker(this, ResultsTable::H1Column, metadata.h1s);
    setLast(this, ResultsTable::DescriptionColumn, metadata.descriptions);
    setLast(this, ResultsTable::KeywordsColumn, metadata.keywords);
    setOneOrMarker(this, ResultsTable::RobotsColumn, metadata.robots);
    setOneOrMarker(this, ResultsTable::CanonicalColumn, metadata.canonicals);
}
