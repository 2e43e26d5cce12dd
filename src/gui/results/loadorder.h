#pragma once

#include <QObject>

#include <vector>

class QAbstractItemModel;
class QTableWidget;

// The order the results table's rows were loaded in: one serial per row, counting up as rows
// are inserted. It follows the rows through the model's signals, like DuplicateIndex, so it
// lives as a child of the table; only a reordering (TableRows::reorder) tells it how the
// rows moved. GUI thread only, like the table.
class LoadOrder : public QObject
{
    Q_OBJECT

public:
    // The table's load order, made (from the table's rows as they stand) on first use.
    static LoadOrder *of(QTableWidget *table);

    // Row i's serial is serials()[i].
    const std::vector<quint32> &serials() const { return rowSerials; }

    // The rows were moved so that row i now holds what was row order[i].
    void moved(const std::vector<int> &order);

private:
    explicit LoadOrder(QTableWidget *table);

    void rowsInserted(int first, int last);
    void rowsRemoved(int first, int last);
    void reset();

    QAbstractItemModel *model;
    std::vector<quint32> rowSerials;
    quint32 nextSerial = 0;
};
