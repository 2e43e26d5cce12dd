/*
 * Keeps a copy of each indexed cell's text and colour, beside a hash from text to a count and a
 * list of rows. Changed and added cells go through update(), which compares the copy with the
 * model and adjusts the counts; rows removed at the end are counted off from the copies, and
 * whatever shifts cells leads to rebuild(). markedWrite() leaves the counts alone: the items it
 * sets and recolours come back through the model's signals.
 */
#include "results/duplicateindex.h"

#include "results/resultstable.h"

#include <QAbstractItemModel>
#include <QBrush>
#include <QTableWidget>

#include <algorithm>

namespace {

const int kFirstColumn = ResultsTable::TitleColumn;
const int kLastColumn = ResultsTable::DescriptionColumn;

} // namespace

DuplicateIndex *DuplicateIndex::of(QTableWidget *table)
{
    // The table, as parent, is also where the index is looked up, so a later call finds the same
    // one and it goes when the table does.
    auto *index = table->findChild<DuplicateIndex *>(QString(), Qt::FindDirectChildrenOnly);
    return index ? index : new DuplicateIndex(table);
}

DuplicateIndex::DuplicateIndex(QTableWidget *table)
    : QObject(table), table(table), model(table->model())
{
    connect(model, &QAbstractItemModel::dataChanged, this, &DuplicateIndex::dataChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { rowsInserted(first, last); });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { rowsRemoved(first, last); });
    // Whatever moves cells around wholesale (Clear All's clearContents, sorting, columns added
    // or removed) is rare: read the table again.
    connect(model, &QAbstractItemModel::modelReset, this, &DuplicateIndex::rebuild);
    connect(model, &QAbstractItemModel::layoutChanged, this, &DuplicateIndex::rebuild);
    connect(model, &QAbstractItemModel::rowsMoved, this, &DuplicateIndex::rebuild);
    connect(model, &QAbstractItemModel::columnsInserted, this, &DuplicateIndex::rebuild);
    connect(model, &QAbstractItemModel::columnsRemoved, this, &DuplicateIndex::rebuild);
    connect(model, &QAbstractItemModel::columnsMoved, this, &DuplicateIndex::rebuild);
    rebuild();
}

DuplicateIndex::Column *DuplicateIndex::indexed(int column)
{
    if (column < kFirstColumn || column > kLastColumn)
        return nullptr;
    return &columns[column - kFirstColumn];
}

// Writing "Home" to an empty row 5 while row 2 holds it in black: row 2 is taken off the list and
// turned blue, the new item arrives blue, and update() raises the count from 1 to 2 without
// listing row 5.
void DuplicateIndex::markedWrite(int row, int column, const QString &text)
{
    const QBrush &blue = ResultsTable::blueBrush();
    auto *item = new QTableWidgetItem(text);
    item->setForeground(ResultsTable::blackBrush());
    Column *cells = indexed(column);
    const auto found = cells->buckets.find(text);
    if (found != cells->buckets.end() && found->count > 0) {
        // Recolouring comes back through update(), so take the list out first. Cells that are
        // blue already are left alone: painting them blue again would change nothing.
        std::vector<int> rows;
        rows.swap(found->notBlue);
        // A listed row may be out of date: removed, given another text, or listed twice after its
        // text changed and came back. Each is therefore checked against the copy, which turns blue
        // as soon as the item does.
        for (const int r : rows) {
            if (r >= int(cells->cells.size()))
                continue;
            const Cell &cell = cells->cells[size_t(r)];
            if (!cell.present || cell.blue || cell.text != text)
                continue;
            if (QTableWidgetItem *equal = table->item(r, column))
                equal->setForeground(blue);
        }
        item->setForeground(blue);
    }
    // Only now does the row's old text lose its count and the new one gain it, through dataChanged
    // and update().
    table->setItem(row, column, item);
}

void DuplicateIndex::update(int row, int column)
{
    Column *cells = indexed(column);
    if (!cells || row < 0 || row >= int(cells->cells.size()))
        return;
    Cell now;
    // Read through the model, not the table: the model also reports its own clearing while
    // the table around it is being destroyed. findItems compares the display data as a
    // QVariant with the text: data that converts to a string matches; an absent item, or one
    // without display data, does not.
    const QModelIndex cell = model->index(row, column);
    const QVariant display = model->data(cell, Qt::DisplayRole);
    if (display.isValid() && display.canConvert<QString>()) {
        now.present = true;
        now.text = display.toString();
        now.blue = model->data(cell, Qt::ForegroundRole) == QVariant(ResultsTable::blueBrush());
    }
    Cell &before = cells->cells[size_t(row)];
    // With the same text only the colour can differ. A cell that lost its blue is listed again;
    // one that became blue may stay listed, as markedWrite() skips it.
    if (before.present && now.present && before.text == now.text) {
        if (before.blue && !now.blue)
            cells->buckets[now.text].notBlue.push_back(row);
        before.blue = now.blue;
        return;
    }
    // Only the count is taken down here; the row stays in the old text's list until that is used
    // or the bucket goes with its last cell.
    if (before.present) {
        const auto old = cells->buckets.find(before.text);
        if (old != cells->buckets.end() && --old->count <= 0)
            cells->buckets.erase(old);
    }
    if (now.present) {
        Bucket &bucket = cells->buckets[now.text];
        ++bucket.count;
        if (!now.blue)
            bucket.notBlue.push_back(row);
    }
    before = now;
}

void DuplicateIndex::rebuild()
{
    const int rows = model->rowCount();
    for (int column = kFirstColumn; column <= kLastColumn; ++column) {
        Column &cells = columns[column - kFirstColumn];
        cells.buckets.clear();
        // Cells start as absent, so update() takes nothing off the cleared counts and just adds
        // what the model shows.
        cells.cells.assign(size_t(rows), Cell());
        if (column >= model->columnCount())
            continue;
        for (int row = 0; row < rows; ++row)
            update(row, column);
    }
}

// The three columns have the same number of cells, so the first one's size stands for the table's
// old row count. With 10 rows, an insert of 10 to 12 is at the end and extends the copies to 13.
void DuplicateIndex::rowsInserted(int first, int last)
{
    if (first != int(columns[0].cells.size())) {
        rebuild();                              // rows below moved down
        return;
    }
    for (Column &cells : columns)
        cells.cells.resize(cells.cells.size() + size_t(last - first + 1));
    for (int column = kFirstColumn; column <= kLastColumn && column < model->columnCount();
         ++column) {
        for (int row = first; row <= last; ++row)
            update(row, column);
    }
}

void DuplicateIndex::rowsRemoved(int first, int last)
{
    // With 10 rows, removing 7 to 9 gives 7 + 3 = 10, so nothing below moved and the copies can be
    // cut short.
    if (first + (last - first + 1) != int(columns[0].cells.size())) {
        rebuild();                              // rows below moved up
        return;
    }
    for (Column &cells : columns) {
        // The signal comes after the rows have gone from the model, so their texts are taken from
        // the copies.
        for (size_t row = size_t(first); row < cells.cells.size(); ++row) {
            const Cell &cell = cells.cells[row];
            if (!cell.present)
                continue;
            const auto bucket = cells.buckets.find(cell.text);
            if (bucket != cells.buckets.end() && --bucket->count <= 0)
                cells.buckets.erase(bucket);
        }
        cells.cells.resize(size_t(first));
    }
}

void DuplicateIndex::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // Clips the change to the indexed columns; a change in columns 0 to 3 gives 6 and 3, and the
    // loop does not run.
    const int firstColumn = std::max(topLeft.column(), kFirstColumn);
    const int lastColumn = std::min(bottomRight.column(), kLastColumn);
    for (int column = firstColumn; column <= lastColumn; ++column) {
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
            update(row, column);
    }
}
