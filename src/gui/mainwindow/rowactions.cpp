/*
 * Carries out the commands that act on whole table rows, from the header's menu, the table's
 * context menu and the Action menu. The actions live as long as the window, while the two context
 * menus are emptied and refilled each time they are asked for. Commands on a selection take their
 * rows from selectedRows(), and those that move or remove rows first ask refusedWhileBusy(),
 * because a running check refers to its row by number. Each change of the rows themselves goes
 * through ResultsRows.
 */
#include "mainwindow/rowactions.h"

#include "mainwindow/runhooks.h"
#include "results/loadorder.h"
#include "results/resultsrows.h"
#include "results/resultstable.h"
#include "results/resultstablewidget.h"
#include "rows/rowordering.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QUrl>

#include <algorithm>
#include <numeric>

namespace {

// Open in Browser opens at most this many pages at once: a whole selected list would flood
// the browser.
const int kMostOpenedAtOnce = 10;
const int kMessageMs = 3000;

// The window owns the action, so clearing a menu that shows it does not delete it. The object name
// lets it be found by name.
QAction *makeAction(const char *name, const QString &text, QWidget *window)
{
    auto *action = new QAction(text, window);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

RowActions::RowActions(ResultsRows *rows, RunHooks *runs, QStatusBar *statusBar,
                       QMenu *actionMenu, QWidget *window)
    : QObject(window), rows(rows), runs(runs), statusBar(statusBar),
      sortAscendingAction(makeAction("actionSort_Ascending", tr("Sort Ascending"), window)),
      sortDescendingAction(makeAction("actionSort_Descending", tr("Sort Descending"), window)),
      loadOrderAction(makeAction("actionLoad_Order", tr("Load Order"), window)),
      openInBrowserAction(makeAction("actionOpen_in_Browser", tr("Open in Browser"), window)),
      copyAddressesAction(makeAction("actionCopy_Addresses", tr("Copy Address(es)"), window)),
      checkSelectedAction(makeAction("actionCheck_Selected_Again", tr("Check Selected Again"),
                                     window)),
      removeSelectedAction(makeAction("actionRemove_Selected_Rows", tr("Remove Selected Rows"),
                                      window))
{
    QTableWidget *table = rows->table();
    // Made now, before any row is loaded, so that it numbers every row.
    LoadOrder::of(table);

    // Kept in no member: the Action menu shows it for good, while the other seven actions are only
    // put into the context menus.
    QAction *removeDuplicates = makeAction("actionRemove_Duplicate_Addresses",
                                           tr("Remove &Duplicate Addresses"), window);
    actionMenu->addAction(removeDuplicates);

    connect(sortAscendingAction, &QAction::triggered, this,
            [this] { sortRows(Qt::AscendingOrder); });
    connect(sortDescendingAction, &QAction::triggered, this,
            [this] { sortRows(Qt::DescendingOrder); });
    connect(loadOrderAction, &QAction::triggered, this, &RowActions::restoreLoadOrder);
    connect(openInBrowserAction, &QAction::triggered, this, &RowActions::openSelectedInBrowser);
    connect(copyAddressesAction, &QAction::triggered, this, &RowActions::copySelectedAddresses);
    connect(checkSelectedAction, &QAction::triggered, this, &RowActions::checkSelectedAgain);
    connect(removeSelectedAction, &QAction::triggered, this, &RowActions::removeSelectedRows);
    connect(removeDuplicates, &QAction::triggered, this, &RowActions::removeDuplicateAddresses);

    headerMenu = new QMenu(window);
    headerMenu->setObjectName(QStringLiteral("headerMenu"));
    tableMenu = new QMenu(window);
    tableMenu->setObjectName(QStringLiteral("tableMenu"));
    table->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            &RowActions::headerMenuRequested);
    resultsTable = dynamic_cast<ResultsTableWidget *>(table);
    if (resultsTable) {
        // The frozen column has a header of its own. Its signal already carries a column and a
        // global position, so it goes straight to showHeaderMenu() without the conversion in
        // headerMenuRequested().
        connect(resultsTable->frozenColumn(), &FrozenColumnView::headerMenuRequested, this,
                &RowActions::showHeaderMenu);
        // An empty table is in no order.
        connect(rows, &ResultsRows::cleared, this, [this] { resultsTable->clearSorted(); });
    }
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, &RowActions::tableMenuRequested);

    // A load into an empty table shows its first column.
    connect(rows, &ResultsRows::rowsAppended, this, [this](int first, int) {
        // First row 0 means the table held nothing before. Later loads leave the sideways scroll
        // where the user put it; -1 asks for no row to scroll to.
        if (first == 0)
            showFirstColumn(-1);
    });
}

// Commands ask this again when triggered, although the menus already leave them out while busy: a
// menu stays open without blocking, so checks can start between its opening and the click.
bool RowActions::refusedWhileBusy()
{
    if (!runs->tableBusy())
        return false;
    statusBar->showMessage(tr("Busy: rows keep their places until every check has ended"),
                           kMessageMs);
    return true;
}

// While busy there is nothing to offer: the menu does not open and the status bar says why.
void RowActions::headerMenuRequested(const QPoint &pos)
{
    QHeaderView *header = rows->table()->horizontalHeader();
    // A point beyond the last column gives -1, for which showHeaderMenu() opens nothing.
    showHeaderMenu(header->logicalIndexAt(pos), header->mapToGlobal(pos));
}

void RowActions::showHeaderMenu(int column, const QPoint &globalPos)
{
    headerMenu->clear();
    if (column < 0 || refusedWhileBusy())
        return;
    // popup() returns before the user chooses, so the column travels with the actions. Both get
    // the same one, since sortRows() reads it from the ascending action for either order.
    sortAscendingAction->setData(column);
    sortDescendingAction->setData(column);
    headerMenu->addAction(sortAscendingAction);
    headerMenu->addAction(sortDescendingAction);
    headerMenu->addSeparator();
    headerMenu->addAction(loadOrderAction);
    headerMenu->popup(globalPos);
}

void RowActions::tableMenuRequested(const QPoint &pos)
{
    tableMenu->clear();
    tableMenu->addAction(openInBrowserAction);
    tableMenu->addAction(copyAddressesAction);
    tableMenu->addAction(checkSelectedAction);
    // Removing would shift the row numbers that running checks hold. The three actions above move
    // no row and are offered at any time.
    if (!runs->tableBusy()) {
        tableMenu->addSeparator();
        tableMenu->addAction(removeSelectedAction);
    }
    // For a table the requested position is in the viewport's coordinates, not the widget's, so it
    // is mapped from there; otherwise the menu would open off by the size of the headers.
    tableMenu->popup(rows->table()->viewport()->mapToGlobal(pos));
}

void RowActions::sortRows(Qt::SortOrder order)
{
    if (refusedWhileBusy())
        return;
    QTableWidget *table = rows->table();
    const int column = sortAscendingAction->data().toInt();
    if (column < 0 || column >= table->columnCount())
        return;
    // Entry i is the text of row i as the table stands now, so the list has to be complete before
    // reorder() moves anything.
    QStringList texts;
    texts.reserve(rows->rowCount());
    for (int row = 0; row < rows->rowCount(); ++row)
        texts << rows->text(row, column);
    rows->reorder(RowOrdering::sortedRows(column, texts, LoadOrder::of(table)->serials(), order));
    if (resultsTable)
        resultsTable->showSorted(column, order);
    // A column without a header item is named by its number counted from 1, so column 2 is
    // reported as "3".
    const QTableWidgetItem *label = table->horizontalHeaderItem(column);
    const QString name = label ? label->text() : QString::number(column + 1);
    statusBar->showMessage(order == Qt::AscendingOrder
                                   ? tr("Sorted by %1, ascending").arg(name)
                                   : tr("Sorted by %1, descending").arg(name),
                           kMessageMs);
}

void RowActions::restoreLoadOrder()
{
    if (refusedWhileBusy())
        return;
    rows->reorder(RowOrdering::loadOrderRows(LoadOrder::of(rows->table())->serials()));
    // The rows no longer follow a column, so the header's sort mark has to go.
    if (resultsTable)
        resultsTable->clearSorted();
    statusBar->showMessage(tr("Rows in load order"), kMessageMs);
}

std::vector<int> RowActions::selectedRows()
{
    QTableWidget *table = rows->table();
    std::vector<int> chosen;
    // One index for each selected cell, so a row with three selected cells comes three times.
    const QModelIndexList selected = table->selectionModel()->selectedIndexes();
    // A range selected across rows the filter hides takes them in too: what the user cannot
    // see is never copied, checked or removed.
    for (const QModelIndex &index : selected) {
        if (!table->isRowHidden(index.row()))
            chosen.push_back(index.row());
    }
    // unique() drops only neighbours that are equal, so the sort has to come first: cells in rows
    // 7, 2, 7, 5 become 2, 5, 7. The sort also gives the callers table order.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    // The message is shown here, so callers simply return on an empty list.
    if (chosen.empty())
        statusBar->showMessage(tr("Nothing selected"), kMessageMs);
    return chosen;
}

// Column 0's text of each of `chosen`, empty where a row has none.
QStringList RowActions::addressesOf(const std::vector<int> &chosen) const
{
    QStringList addresses;
    addresses.reserve(int(chosen.size()));
    for (const int row : chosen)
        addresses << rows->address(row);
    return addresses;
}

void RowActions::openSelectedInBrowser()
{
    const std::vector<int> chosen = selectedRows();
    if (chosen.empty())
        return;
    // With 25 rows chosen the first 10 in table order are taken, with 4 all 4. The template
    // argument is needed because the two values differ in type.
    const std::vector<int> opened(
            chosen.begin(), chosen.begin() + std::min<size_t>(chosen.size(), kMostOpenedAtOnce));
    const QStringList addresses = addressesOf(opened);
    for (const QString &address : addresses) {
        // Rows with a blank address are passed over. fromUserInput() also accepts an address typed
        // without a scheme, such as "example.com".
        if (!address.trimmed().isEmpty())
            QDesktopServices::openUrl(QUrl::fromUserInput(address.trimmed()));
    }
    if (int(chosen.size()) > kMostOpenedAtOnce)
        statusBar->showMessage(tr("Opened the first %1 of %2 selected rows")
                                       .arg(kMostOpenedAtOnce)
                                       .arg(chosen.size()),
                               kMessageMs);
    else
        statusBar->showMessage(tr("Opened %1 address(es)").arg(addresses.size()), kMessageMs);
}

void RowActions::copySelectedAddresses()
{
    const std::vector<int> chosen = selectedRows();
    if (chosen.empty())
        return;
    const QStringList addresses = addressesOf(chosen);
    // One address to a line; a row without an address leaves an empty line.
    QGuiApplication::clipboard()->setText(addresses.join(QLatin1Char('\n')));
    statusBar->showMessage(tr("Copied %1 address(es)").arg(addresses.size()), kMessageMs);
}

// START's walk over the selected rows only; Pause and Stop act on it as on START's.
void RowActions::checkSelectedAgain()
{
    const std::vector<int> chosen = selectedRows();
    if (chosen.empty())
        return;
    // The list is a local lent by address, so walkRows() must be done with it when it returns.
    runs->walkRows(&chosen);
}

void RowActions::removeSelectedRows()
{
    // Asked before the selection is read, so the busy message is not replaced by "Nothing
    // selected".
    if (refusedWhileBusy())
        return;
    const std::vector<int> chosen = selectedRows();
    if (chosen.empty())
        return;
    const int removed = rows->remove(chosen);
    statusBar->showMessage(tr("Removed %1 row(s)").arg(removed), kMessageMs);
}

// Keeps the first row (in table order) of each address, column 0's text trimmed.
void RowActions::removeDuplicateAddresses()
{
    if (refusedWhileBusy())
        return;
    std::vector<int> all(size_t(rows->rowCount()));
    // With every row listed from 0 up, a position in the address list is also the row's number, so
    // the repeated positions can go to remove() as they are. For addresses a, b, a that is row 2.
    // Rows hidden by the filter take part too.
    std::iota(all.begin(), all.end(), 0);
    const int removed = rows->remove(RowOrdering::repeatedAddressRows(addressesOf(all)));
    if (removed == 0)
        statusBar->showMessage(tr("No duplicate addresses"), kMessageMs);
    else
        statusBar->showMessage(tr("Removed %1 duplicate address(es)").arg(removed), kMessageMs);
}

void RowActions::showFirstColumn(int row)
{
    QTableWidget *table = rows->table();
    if (QTableWidgetItem *item = row >= 0 ? table->item(row, ResultsTable::UrlColumn) : nullptr)
        table->scrollToItem(item);
    // Comes last because scrollToItem() may itself move the table sideways. A row without an item
    // in the address column is not scrolled to, but the first column is still shown.
    table->horizontalScrollBar()->setValue(0);
}
