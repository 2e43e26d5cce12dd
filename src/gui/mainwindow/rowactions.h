#pragma once

#include <QCoreApplication>
#include <QObject>

#include <vector>

class QAction;
class QMenu;
class QPoint;
class QStatusBar;
class QWidget;
class ResultsRows;
class ResultsTableWidget;
class RunHooks;

// What the user does with whole rows: sorting from the table header's menu (and Load Order;
// the header marks the sorted column and the view goes to the top),
// the table's context menu (open, copy, check again, remove), Action > Remove Duplicate
// Addresses, and showing the first column of new rows (a load into an empty table shows it by
// itself). While `runs` says the table is busy, rows keep their places. Made and owned by the
// window. GUI thread.
class RowActions : public QObject
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // Adds Remove Duplicate Addresses to `actionMenu`; the actions are the window's children.
    RowActions(ResultsRows *rows, RunHooks *runs, QStatusBar *statusBar, QMenu *actionMenu,
               QWidget *window);

    // Scrolls the table to its first column, and to `row` when there is one.
    void showFirstColumn(int row);

private:
    // Shows the busy message and returns true when the runs say the table is busy.
    bool refusedWhileBusy();
    void headerMenuRequested(const QPoint &pos);
    // The header's menu for `column` (none for -1), at `globalPos`.
    void showHeaderMenu(int column, const QPoint &globalPos);
    void tableMenuRequested(const QPoint &pos);
    void sortRows(Qt::SortOrder order);
    void restoreLoadOrder();
    void openSelectedInBrowser();
    void copySelectedAddresses();
    void checkSelectedAgain();
    void removeSelectedRows();
    void removeDuplicateAddresses();
    // Rows with a selected cell, in table order; when there are none the status bar says so.
    std::vector<int> selectedRows();
    QStringList addressesOf(const std::vector<int> &chosen) const;

    ResultsRows *rows;
    // The table as the window shows it (sort indicator, frozen column); null on a plain one.
    ResultsTableWidget *resultsTable = nullptr;
    RunHooks *runs;
    QStatusBar *statusBar;
    QMenu *headerMenu;
    QMenu *tableMenu;
    QAction *sortAscendingAction;
    QAction *sortDescendingAction;
    QAction *loadOrderAction;
    QAction *openInBrowserAction;
    QAction *copyAddressesAction;
    QAction *checkSelectedAction;
    QAction *removeSelectedAction;
};
