#pragma once

#include <QTableView>
#include <QTableWidget>

#include <vector>

class QFont;
class QHeaderView;

// The column kept in view at the results table's left while the others scroll: a second view
// over the table's own model and selection, laid over the table's first column and showing
// only that one. It takes no focus; keys go to the table. Made and owned by
// ResultsTableWidget. GUI thread.
class FrozenColumnView : public QTableView
{
    Q_OBJECT

public:
    explicit FrozenColumnView(QTableWidget *table);

    // Opens the editor of `index` here, where the cell is seen.
    bool editHere(const QModelIndex &index, EditTrigger trigger, QEvent *event)
    {
        return edit(index, trigger, event);
    }
    // Lays the rows out again and repaints, after its header took another's state whole.
    void layOutRows()
    {
        updateGeometries();
        viewport()->update();
    }
signals:
    // The header was right-clicked over `column`, at `globalPos`.
    void headerMenuRequested(int column, const QPoint &globalPos);
};

// The results table as the window shows it ("tableWidget"). The items are the data, as on any
// QTableWidget; what this adds is only how they are seen: the first column (the one at visual
// position 0, the URL column unless a stored layout says otherwise) frozen at the left, header
// sections the user can drag into another order (the first one stays first), the mark of the
// last sort on its header, the font, and the columns fitted to their contents once a session.
// GUI thread.
//
// It has no Q_OBJECT of its own on purpose: to the meta-object system (its class name, the
// form's objects) it stays the QTableWidget the form has always had. It adds no signal, slot
// or property; it only overrides the view's virtual functions.
class ResultsTableWidget : public QTableWidget
{
public:
    explicit ResultsTableWidget(QWidget *parent = nullptr);

    FrozenColumnView *frozenColumn() const { return frozen; }
    // The logical column the frozen view shows; -1 before the columns are made.
    int frozenColumnIndex() const { return shownColumn; }

    // The rows were sorted by `column` in `order`: its header shows the sort indicator and the
    // view goes to the top row. Sorting itself is the caller's (the header's menu).
    void showSorted(int column, Qt::SortOrder order);
    // No column shows the sort indicator (the rows are in load order, or gone).
    void clearSorted();
    // The column that shows the sort indicator; -1 for none.
    int sortedColumn() const { return sorted; }

    // QHeaderView::restoreState() on the column header, then what this table keeps of it
    // whatever was stored: sections movable, the sort indicator where the rows say, the
    // frozen view on the first column. False when the state is refused.
    bool restoreHeaderState(const QByteArray &state);

    // Sizes the columns to their contents (at least the label, at most the designed width; the
    // cells of the first rows), unless the user has sized a column by then. The first load of
    // the session fits only the columns that hold text (the addresses: the page fields are still
    // to come, and keep their designed widths); the first answers written fit every column.
    // Each happens once on this table.
    void fitColumnsOnce();
    void fitColumnsToAnswersOnce();
    // The user has resized a column (a drag or a double click on a section's edge), in this
    // session or, as the window's settings say, in an earlier one.
    bool columnsSizedByUser() const { return sizedByUser; }
    void setColumnsSizedByUser(bool sized) { sizedByUser = sized; }
    // Every column has the width the columns are set up with.
    bool hasDesignedWidths() const;

    // The cells' font, both views; rows grow where the font needs more than the style's
    // height, and keep it otherwise.
    void setTableFont(const QFont &font);

    using QTableWidget::edit;

protected:
    // A cell of the frozen column scrolls the table only up and down; any other comes out
    // from under the frozen view.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // A cell of the frozen column is edited in the frozen view, on top.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void updateGeometries() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shows the column at visual position 0 in the frozen view, at its width.
    void followFirstColumn();
    void placeFrozenView();
    // Gives the frozen view's row `row` the table's height and hidden state, soon.
    void noteRow(int row);
    void followRows();
    void followRow(int row);
    void followColumnWidth(int column, int size);
    void takeFrozenWidth(int column, int size);
    // Puts the sort indicator back where the rows are sorted (a click on a header moves it).
    void markSort();

    FrozenColumnView *frozen;
    int shownColumn = -1;
    int sorted = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    bool markingSort = false;
    // The frozen view's column is being set from here, not by the user.
    bool settingFrozen = false;
    void fitColumns(bool emptyToo);

    // Rows whose height or hidden state the frozen view has yet to take over.
    std::vector<int> pendingRows;

    bool fitted = false;
    bool answersFitted = false;
    bool sizedByUser = false;
    // A mouse button is down on the column header: a resize now is the user's.
    bool userOnHeader = false;
};
