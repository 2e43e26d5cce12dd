/*
 * Keeps one serial per table row in step with the model's insert, remove and reset signals. The
 * object is made on demand as a child of the table and numbers the rows already there. A
 * reordering has to be reported through moved(), or the serials stay at their old positions.
 */
#include "results/loadorder.h"

#include <QAbstractItemModel>
#include <QTableWidget>

LoadOrder *LoadOrder::of(QTableWidget *table)
{
    auto *order = table->findChild<LoadOrder *>(QString(), Qt::FindDirectChildrenOnly);
    return order ? order : new LoadOrder(table);
}

LoadOrder::LoadOrder(QTableWidget *table)
    : QObject(table), model(table->model())
{
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { rowsInserted(first, last); });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { rowsRemoved(first, last); });
    connect(model, &QAbstractItemModel::modelReset, this, &LoadOrder::reset);
    reset();
}

void LoadOrder::moved(const std::vector<int> &order)
{
    if (order.size() != rowSerials.size())
        return;
    std::vector<quint32> serials(order.size());
    // Serials {5, 6, 7} with order {2, 0, 1} become {7, 5, 6}; the old list is still being read,
    // so the result goes into a second one.
    for (size_t i = 0; i < order.size(); ++i)
        serials[i] = rowSerials[size_t(order[i])];
    rowSerials.swap(serials);
}

// Rows inserted anywhere are the latest loaded.
void LoadOrder::rowsInserted(int first, int last)
{
    std::vector<quint32> added;
    for (int row = first; row <= last; ++row)
        added.push_back(nextSerial++);
    rowSerials.insert(rowSerials.begin() + first, added.begin(), added.end());
}

void LoadOrder::rowsRemoved(int first, int last)
{
    // erase() leaves out its end, hence last + 1. Removing only some rows leaves gaps in the
    // serials.
    rowSerials.erase(rowSerials.begin() + first, rowSerials.begin() + last + 1);
    if (rowSerials.empty())
        nextSerial = 0;             // an emptied table (Clear All) counts from the start
}

void LoadOrder::reset()
{
    rowSerials.clear();
    nextSerial = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        rowSerials.push_back(nextSerial++);
}
