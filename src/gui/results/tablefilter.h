#pragma once

#include "rows/rowfilter.h"

#include <QObject>

#include <vector>

class QAbstractItemModel;
class QModelIndex;
class QTableWidget;

// Hides the rows of the results table that the filter does not let through, and counts the
// rows by status class. It follows the table through its model's signals, like the duplicate
// index: the rows a change touches are noted and read again once, when the event loop next
// turns, so a batch of written rows costs one pass over those rows and nothing more. Rows are
// only hidden, never moved: a check in flight still writes to its row. A child of the table;
// GUI thread only.
class TableFilter : public QObject
{
    Q_OBJECT

public:
    explicit TableFilter(QTableWidget *table);

    // Applies `filter` to every row now; an empty one shows every row.
    void setFilter(const RowFilter::Filter &filter);
    const RowFilter::Counts &counts() const { return statusCounts; }
    // A filter that can hide rows is in force.
    bool filtering() const { return !current.isEmpty(); }
    // The rows the filter lets through, as last read (all of them without a filter).
    int shownCount() const;

    // Reads the changed rows again now, instead of when the event loop next turns.
    void flush();

signals:
    // The counts, the filter or the number of rows shown changed.
    void countsChanged();

private:
    // Per row one byte: its status class as last read, and whether it waits to be read again.
    static const unsigned char kClassMask = 0x07;
    static const unsigned char kPending = 0x08;

    void markPending(int row);
    void markAllPending();
    void queueFlush();
    // Reads the row's class (and, when `filtering`, whether it matches); true if its class
    // changed.
    bool evaluate(int row, bool filtering);
    RowFilter::Row rowAt(int row) const;
    int hiddenCount() const;

    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void rowsInserted(int first, int last);
    void rowsRemoved(int first, int last);
    void reset();

    QTableWidget *table;
    QAbstractItemModel *model;
    RowFilter::Filter current;
    RowFilter::Counts statusCounts;
    std::vector<unsigned char> rows;
    std::vector<int> pending;           // rows with kPending set, each once
    bool flushQueued = false;
};
