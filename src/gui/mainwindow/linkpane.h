#pragma once

#include "results/linkpanecontents.h"

#include <QCoreApplication>
#include <QMultiHash>
#include <QObject>

class QSplitter;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class ResultsRows;

// The pane under the results table: for the current row, the pages that link to it, the links
// on it (double-click one to go to its row) and its details. It sits in a splitter with the
// table, made and shown when the first crawl is handed over; the splitter's sizes and whether the
// pane was shown are remembered. What it shows comes from LinkPaneContents. GUI thread.
class LinkPane : public QObject
{
    Q_OBJECT

public:
    // Puts the table into a splitter in its place in `tableLayout`, with the pane below it.
    LinkPane(ResultsRows *rows, QVBoxLayout *tableLayout, QObject *parent);

    // A crawl's rows are in the table: its links join those the pane knows, and it shows.
    void addCrawl(QSharedPointer<const LinkInventory> inventory);
    // Fills the pane for `row` (none: -1).
    void showRow(int row);

    QSplitter *splitter() const { return split; }
    // Stores the splitter's sizes and whether the pane is shown.
    void saveLayout() const;

private:
    void makeTabs();
    void goToRow(QTreeWidgetItem *item);
    // The rows of the addresses, with their HTTP Code texts, in one walk over the table.
    QHash<QString, LinkPaneContents::TargetRow> rowsOf(const QStringList &addresses) const;
    // A check wrote rows [first, last]: the outlinks to them show their new codes.
    void codesWritten(int first, int last);

    ResultsRows *rows;
    QTableWidget *table;
    QSplitter *split;
    // Null until the pane is first shown.
    QTabWidget *tabs = nullptr;
    QTreeWidget *inlinksView = nullptr;
    QTreeWidget *outlinksView = nullptr;
    QTreeWidget *detailsView = nullptr;
    LinkPaneContents::Inventories inventories;
    // The outlinks view's lines by the row of their target, for codesWritten().
    QMultiHash<int, QTreeWidgetItem *> outlinkLines;
};
