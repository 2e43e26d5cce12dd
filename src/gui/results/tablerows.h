#pragma once

#include <vector>

class QHeaderView;
class QTableWidget;

// Moving and removing whole rows of the results table while no check writes into it. GUI
// thread only, like every write of the table (ResultsRows calls them).
namespace TableRows {

// Moves the rows so that row i holds what was row order[i] (`order`: a permutation of all
// rows): every item goes with its row, tooltips and colours included, and so does the row's
// height. The model signals layoutAboutToBeChanged / layoutChanged around the move, so that
// whatever follows the table (its view, DuplicateIndex) reads it again; LoadOrder is told how
// the rows moved. The selection is cleared; the current cell follows its row.
void reorder(QTableWidget *table, const std::vector<int> &order);

// Removes `rows` (ascending, each once) in one go: the others move up in their order.
// Returns how many were removed.
int remove(QTableWidget *table, const std::vector<int> &rows);

// Switches the row header's updates off for as long as it lives, and back to what they were.
// While they are on, every row hidden, shown or given a height makes the header find that
// row's place on screen, which walks all the rows above it: done for many rows, quadratic.
class RowHeaderUpdatesOff
{
public:
    explicit RowHeaderUpdatesOff(QTableWidget *table);
    ~RowHeaderUpdatesOff();
    RowHeaderUpdatesOff(const RowHeaderUpdatesOff &) = delete;
    RowHeaderUpdatesOff &operator=(const RowHeaderUpdatesOff &) = delete;

private:
    QHeaderView *header;
    bool updates;
};

} // namespace TableRows
