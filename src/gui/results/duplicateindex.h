#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <vector>

class QAbstractItemModel;
class QModelIndex;
class QTableWidget;

// The cells of the title, h1 and description columns by their text, so that a duplicate-marked
// write finds the equal cells of its column without scanning the table. It follows every change
// of the table through the model's signals (the check's writes, edits by hand, rows added or
// removed, Clear All), so it lives as a child of the table and nobody else has to tell it
// anything. GUI thread only, like the table.
class DuplicateIndex : public QObject
{
    Q_OBJECT

public:
    // The table's index, made (from the table as it stands) on first use.
    static DuplicateIndex *of(QTableWidget *table);

    // Duplicate-marked write of `text` into (row, column), column 6, 7 or 8: the new item is
    // black; every cell of the column whose display text equals `text` exactly (empty cells
    // included, absent ones not; the row's own old cell too) turns blue, and so does the new
    // item if there was any. The item then replaces the cell.
    void markedWrite(int row, int column, const QString &text);

private:
    explicit DuplicateIndex(QTableWidget *table);

    struct Cell
    {
        bool present = false;           // an item whose display text can match
        bool blue = false;
        QString text;
    };
    struct Bucket
    {
        int count = 0;                  // cells with this text
        std::vector<int> notBlue;       // rows that may still need the blue; checked on use
    };
    struct Column
    {
        std::vector<Cell> cells;
        QHash<QString, Bucket> buckets;
    };

    Column *indexed(int column);
    void update(int row, int column);
    void rebuild();
    void rowsInserted(int first, int last);
    void rowsRemoved(int first, int last);
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    QTableWidget *table;
    QAbstractItemModel *model;          // the table's; what the index follows
    Column columns[3];                  // 6 (title), 7 (h1), 8 (description)
};
