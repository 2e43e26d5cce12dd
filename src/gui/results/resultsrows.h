#pragma once

#include <QObject>
#include <QStringList>

#include <vector>

class QTableWidget;

// The one way the window's features reach the results table's rows: appending loaded
// addresses, moving and removing rows, clearing, and the generation that tells a check made
// for an older table from one made for this. The table is touched on the GUI thread only
// (every write asserts it in debug builds), so nothing here takes a lock.
class ResultsRows : public QObject
{
    Q_OBJECT

public:
    explicit ResultsRows(QTableWidget *table, QObject *parent = nullptr);

    QTableWidget *table() const { return widget; }
    int rowCount() const;
    // The address in column 0 of `row`; empty for a row without one.
    QString address(int row) const;
    // The text of a cell; empty for a cell without an item.
    QString text(int row, int column) const;

    // Appends one row per address at the end of the table, in order and in one insertion, the
    // address in column 0 (with the tooltip beside it in `toolTips`, if any) and nothing else;
    // rowHeight 0 keeps the default height. Returns the number of rows appended.
    int appendRows(const QStringList &addresses, int rowHeight = 0,
                   const QStringList &toolTips = {});
    // Moves the rows so that row i holds what was row order[i] (TableRows::reorder).
    void reorder(const std::vector<int> &order);
    // Removes `rows` (ascending, each once); returns how many were removed.
    int remove(const std::vector<int> &rows);
    // Removes every row and advances the generation.
    void clear();
    // Advanced by clear(): work made for an older table writes nothing into this one.
    quint64 generation() const { return tableGeneration; }
    // The counter itself, for a check that compares it when its answer comes back.
    const quint64 *generationCounter() const { return &tableGeneration; }

    // Aborts a debug build when called off the GUI thread; nothing in a release build.
    static void assertGuiThread();

signals:
    // Rows [first, first + count) were appended.
    void rowsAppended(int first, int count);
    // The table was emptied.
    void cleared();

private:
    QTableWidget *widget;
    quint64 tableGeneration = 0;
};
