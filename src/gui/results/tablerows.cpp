#include "results/tablerows.h"

#include "results/loadorder.h"
#include "rows/rowordering.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTableWidget>

namespace TableRows {

void reorder(QTableWidget *table, const std::vector<int> &order)
{
    const int rows = table->rowCount();
    const int columns = table->columnCount();
    if (int(order.size()) != rows)
        return;
    QAbstractItemModel *model = table->model();
    QHeaderView *header = table->verticalHeader();
    // A hidden row (-1) has no height of its own to pass on: hiding is the filter's business.
    std::vector<int> heights(size_t(rows), -1);
    for (int row = 0; row < rows; ++row) {
        if (!header->isSectionHidden(row))
            heights[size_t(row)] = header->sectionSize(row);
    }
    const QModelIndex current = table->currentIndex();
    int currentRow = -1;
    table->clearSelection();

    // The model's own persistent indexes (the view's current cell) cannot be moved from out
    // here: they keep their places, and the current cell is set again below.
    emit model->layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    {
        // Each take and set would report its cell; the layout change reports them all.
        const QSignalBlocker quiet(model);
        std::vector<QTableWidgetItem *> items(size_t(rows) * size_t(columns));
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column)
                items[size_t(row) * size_t(columns) + size_t(column)] =
                        table->takeItem(row, column);
        }
        for (int row = 0; row < rows; ++row) {
            const int from = order[size_t(row)];
            if (from == current.row())
                currentRow = row;
            for (int column = 0; column < columns; ++column) {
                if (QTableWidgetItem *item =
                            items[size_t(from) * size_t(columns) + size_t(column)])
                    table->setItem(row, column, item);
            }
        }
    }
    LoadOrder::of(table)->moved(order);
    emit model->layoutChanged({}, QAbstractItemModel::VerticalSortHint);

    {
        const RowHeaderUpdatesOff off(table);
        for (int row = 0; row < rows; ++row) {
            const int height = heights[size_t(order[size_t(row)])];
            if (height >= 0 && !header->isSectionHidden(row)
                && header->sectionSize(row) != height)
                header->resizeSection(row, height);
        }
    }
    if (currentRow >= 0)
        table->selectionModel()->setCurrentIndex(model->index(currentRow, current.column()),
                                                 QItemSelectionModel::NoUpdate);
}

int remove(QTableWidget *table, const std::vector<int> &rows)
{
    if (rows.empty())
        return 0;
    const int count = table->rowCount();
    reorder(table, RowOrdering::keptRowsFirst(count, rows));
    table->setRowCount(count - int(rows.size()));
    return int(rows.size());
}

RowHeaderUpdatesOff::RowHeaderUpdatesOff(QTableWidget *table)
    : header(table->verticalHeader()), updates(header->updatesEnabled())
{
    header->setUpdatesEnabled(false);
}

RowHeaderUpdatesOff::~RowHeaderUpdatesOff()
{
    header->setUpdatesEnabled(updates);
}

} // namespace TableRows
