// MainWindow row actions: sorting from the table header's menu, the table's context menu (open,
// copy, check again, remove), Remove Duplicate Addresses, and showing the first column.
#include "mainwindow/mainwindow.h"
#include "mainwindow/runcontrol.h"
#include "ui_mainwindow.h"

#include "results/loadorder.h"
#include "results/resultstable.h"
#include "rows/rowordering.h"
#include "results/tablerows.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMutexLocker>
#include <QScrollBar>
#include <QTableWidget>
#include <QUrl>

#include <algorithm>
#include <numeric>

namespace {

// Open in Browser opens at most this many pages at once: a whole selected list would flood
// the browser.
const int kMostOpenedAtOnce = 10;
const int kMessageMs = 3000;

// Column 0's text of each of `rows`, empty where a row has none; the caller holds the lock.
QStringList addressesOf(const QTableWidget *table, const std::vector<int> &rows)
{
    QStringList addresses;
    addresses.reserve(int(rows.size()));
    for (const int row : rows) {
        const QTableWidgetItem *item = table->item(row, ResultsTable::UrlColumn);
        addresses << (item ? item->text() : QString());
    }
    return addresses;
}

} // namespace

void MainWindow::setUpRowActions()
{
    QTableWidget *table = ui->tableWidget;
    // Made now, before any row is loaded, so that it numbers every row.
    LoadOrder::of(table);

    const auto makeAction = [this](const char *name, const QString &text) {
        auto *action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    sortAscendingAction = makeAction("actionSort_Ascending", tr("Sort Ascending"));
    sortDescendingAction = makeAction("actionSort_Descending", tr("Sort Descending"));
    loadOrderAction = makeAction("actionLoad_Order", tr("Load Order"));
    openInBrowserAction = makeAction("actionOpen_in_Browser", tr("Open in Browser"));
    copyAddressesAction = makeAction("actionCopy_Addresses", tr("Copy Address(es)"));
    checkSelectedAction = makeAction("actionCheck_Selected_Again", tr("Check Selected Again"));
    removeSelectedAction = makeAction("actionRemove_Selected_Rows", tr("Remove Selected Rows"));
    QAction *removeDuplicates =
            makeAction("actionRemove_Duplicate_Addresses", tr("Remove &Duplicate Addresses"));
    ui->menuAction->addAction(removeDuplicates);

    connect(sortAscendingAction, &QAction::triggered, this,
            [this] { sortRows(Qt::AscendingOrder); });
    connect(sortDescendingAction, &QAction::triggered, this,
            [this] { sortRows(Qt::DescendingOrder); });
    connect(loadOrderAction, &QAction::triggered, this, &MainWindow::restoreLoadOrder);
    connect(openInBrowserAction, &QAction::triggered, this, &MainWindow::openSelectedInBrowser);
    connect(copyAddressesAction, &QAction::triggered, this, &MainWindow::copySelectedAddresses);
    connect(checkSelectedAction, &QAction::triggered, this, &MainWindow::checkSelectedAgain);
    connect(removeSelectedAction, &QAction::triggered, this, &MainWindow::removeSelectedRows);
    connect(removeDuplicates, &QAction::triggered, this, &MainWindow::removeDuplicateAddresses);

    headerMenu = new QMenu(this);
    headerMenu->setObjectName(QStringLiteral("headerMenu"));
    tableMenu = new QMenu(this);
    tableMenu->setObjectName(QStringLiteral("tableMenu"));
    table->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            &MainWindow::headerMenuRequested);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, &MainWindow::tableMenuRequested);
}

bool MainWindow::tableBusy() const
{
    return runControl->busy() || handOvers > 0;
}

bool MainWindow::refusedWhileBusy()
{
    if (!tableBusy())
        return false;
    ui->statusbar->showMessage(tr("Busy: rows keep their places until every check has ended"),
                               kMessageMs);
    return true;
}

// While busy there is nothing to offer: the menu does not open and the status bar says why.
void MainWindow::headerMenuRequested(const QPoint &pos)
{
    QHeaderView *header = ui->tableWidget->horizontalHeader();
    const int column = header->logicalIndexAt(pos);
    headerMenu->clear();
    if (column < 0 || refusedWhileBusy())
        return;
    sortAscendingAction->setData(column);
    sortDescendingAction->setData(column);
    headerMenu->addAction(sortAscendingAction);
    headerMenu->addAction(sortDescendingAction);
    headerMenu->addSeparator();
    headerMenu->addAction(loadOrderAction);
    headerMenu->popup(header->mapToGlobal(pos));
}

void MainWindow::tableMenuRequested(const QPoint &pos)
{
    tableMenu->clear();
    tableMenu->addAction(openInBrowserAction);
    tableMenu->addAction(copyAddressesAction);
    tableMenu->addAction(checkSelectedAction);
    if (!tableBusy()) {
        tableMenu->addSeparator();
        tableMenu->addAction(removeSelectedAction);
    }
    tableMenu->popup(ui->tableWidget->viewport()->mapToGlobal(pos));
}

void MainWindow::sortRows(Qt::SortOrder order)
{
    if (refusedWhileBusy())
        return;
    QTableWidget *table = ui->tableWidget;
    const int column = sortAscendingAction->data().toInt();
    if (column < 0 || column >= table->columnCount())
        return;
    {
        QMutexLocker locker(&tableMutex);
        QStringList texts;
        texts.reserve(table->rowCount());
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem *item = table->item(row, column);
            texts << (item ? item->text() : QString());
        }
        TableRows::reorder(table, RowOrdering::sortedRows(column, texts,
                                                          LoadOrder::of(table)->serials(),
                                                          order));
    }
    const QTableWidgetItem *label = table->horizontalHeaderItem(column);
    const QString name = label ? label->text() : QString::number(column + 1);
    ui->statusbar->showMessage(order == Qt::AscendingOrder
                                       ? tr("Sorted by %1, ascending").arg(name)
                                       : tr("Sorted by %1, descending").arg(name),
                               kMessageMs);
}

void MainWindow::restoreLoadOrder()
{
    if (refusedWhileBusy())
        return;
    {
        QMutexLocker locker(&tableMutex);
        QTableWidget *table = ui->tableWidget;
        TableRows::reorder(table, RowOrdering::loadOrderRows(LoadOrder::of(table)->serials()));
    }
    ui->statusbar->showMessage(tr("Rows in load order"), kMessageMs);
}

std::vector<int> MainWindow::selectedRows()
{
    std::vector<int> rows;
    const QModelIndexList selected = ui->tableWidget->selectionModel()->selectedIndexes();
    // A range selected across rows the filter hides takes them in too: what the user cannot
    // see is never copied, checked or removed.
    for (const QModelIndex &index : selected) {
        if (!ui->tableWidget->isRowHidden(index.row()))
            rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        ui->statusbar->showMessage(tr("Nothing selected"), kMessageMs);
    return rows;
}

void MainWindow::openSelectedInBrowser()
{
    const std::vector<int> rows = selectedRows();
    if (rows.empty())
        return;
    const std::vector<int> opened(rows.begin(),
                                  rows.begin() + std::min<size_t>(rows.size(), kMostOpenedAtOnce));
    QStringList addresses;
    {
        QMutexLocker locker(&tableMutex);
        addresses = addressesOf(ui->tableWidget, opened);
    }
    // Outside the lock: the desktop may take its time, or run a handler on this thread.
    for (const QString &address : qAsConst(addresses)) {
        if (!address.trimmed().isEmpty())
            QDesktopServices::openUrl(QUrl::fromUserInput(address.trimmed()));
    }
    if (int(rows.size()) > kMostOpenedAtOnce)
        ui->statusbar->showMessage(tr("Opened the first %1 of %2 selected rows")
                                           .arg(kMostOpenedAtOnce)
                                           .arg(rows.size()),
                                   kMessageMs);
    else
        ui->statusbar->showMessage(tr("Opened %1 address(es)").arg(addresses.size()),
                                   kMessageMs);
}

void MainWindow::copySelectedAddresses()
{
    const std::vector<int> rows = selectedRows();
    if (rows.empty())
        return;
    QStringList addresses;
    {
        QMutexLocker locker(&tableMutex);
        addresses = addressesOf(ui->tableWidget, rows);
    }
    QGuiApplication::clipboard()->setText(addresses.join(QLatin1Char('\n')));
    ui->statusbar->showMessage(tr("Copied %1 address(es)").arg(addresses.size()), kMessageMs);
}

// START's walk over the selected rows only; Pause and Stop act on it as on START's.
void MainWindow::checkSelectedAgain()
{
    const std::vector<int> rows = selectedRows();
    if (rows.empty())
        return;
    runControl->walkRows(&rows);
}

void MainWindow::removeSelectedRows()
{
    if (refusedWhileBusy())
        return;
    const std::vector<int> rows = selectedRows();
    if (rows.empty())
        return;
    int removed = 0;
    {
        QMutexLocker locker(&tableMutex);
        removed = TableRows::remove(ui->tableWidget, rows);
    }
    ui->statusbar->showMessage(tr("Removed %1 row(s)").arg(removed), kMessageMs);
}

// Keeps the first row (in table order) of each address, column 0's text trimmed.
void MainWindow::removeDuplicateAddresses()
{
    if (refusedWhileBusy())
        return;
    int removed = 0;
    {
        QMutexLocker locker(&tableMutex);
        QTableWidget *table = ui->tableWidget;
        std::vector<int> rows(size_t(table->rowCount()));
        std::iota(rows.begin(), rows.end(), 0);
        removed = TableRows::remove(
                table, RowOrdering::repeatedAddressRows(addressesOf(table, rows)));
    }
    if (removed == 0)
        ui->statusbar->showMessage(tr("No duplicate addresses"), kMessageMs);
    else
        ui->statusbar->showMessage(tr("Removed %1 duplicate address(es)").arg(removed),
                                   kMessageMs);
}

void MainWindow::showFirstColumn(int row)
{
    QTableWidget *table = ui->tableWidget;
    if (QTableWidgetItem *item = row >= 0 ? table->item(row, ResultsTable::UrlColumn) : nullptr)
        table->scrollToItem(item);
    table->horizontalScrollBar()->setValue(0);
}
