/*
 * Wraps the table widget so that row changes go through one object, which asserts the GUI thread
 * and signals appends and clears. Reordering and removal are handed on to TableRows. Only clear()
 * advances the generation; removing rows, even all of them, does not.
 */
#include "results/resultsrows.h"

#include "results/resultstable.h"
#include "results/tablerows.h"

#include <QCoreApplication>
#include <QTableWidget>
#include <QThread>

ResultsRows::ResultsRows(QTableWidget *table, QObject *parent)
    : QObject(parent), widget(table)
{
}

void ResultsRows::assertGuiThread()
{
    Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(),
               "ResultsRows", "the results table is touched on the GUI thread only");
}

int ResultsRows::rowCount() const
{
    return widget->rowCount();
}

QString ResultsRows::address(int row) const
{
    return text(row, ResultsTable::UrlColumn);
}

QString ResultsRows::text(int row, int column) const
{
    const QTableWidgetItem *item = widget->item(row, column);
    return item ? item->text() : QString();
}

int ResultsRows::appendRows(const QStringList &addresses, int rowHeight,
                            const QStringList &toolTips)
{
    assertGuiThread();
    const int first = widget->rowCount();
    // All rows in one insertion: the view then lays out its header once, not once per row.
    widget->setRowCount(first + addresses.size());
    {
        const TableRows::RowHeaderUpdatesOff off(widget);
        // The rows must exist by now, since setItem() ignores a row outside the table. With 5 rows
        // before and 3 addresses, this fills rows 5 to 7.
        for (int i = 0; i < addresses.size(); ++i) {
            auto *item = new QTableWidgetItem(addresses.at(i));
            // value() gives an empty string past the end, so toolTips may be shorter than
            // addresses and at() is reached only for an index it has.
            if (!toolTips.value(i).isEmpty())
                item->setToolTip(toolTips.at(i));
            widget->setItem(first + i, ResultsTable::UrlColumn, item);
            if (rowHeight > 0)
                widget->setRowHeight(first + i, rowHeight);
        }
    }
    if (!addresses.isEmpty())
        emit rowsAppended(first, addresses.size());
    return addresses.size();
}

void ResultsRows::reorder(const std::vector<int> &order)
{
    assertGuiThread();
    TableRows::reorder(widget, order);
}

int ResultsRows::remove(const std::vector<int> &rows)
{
    assertGuiThread();
    return TableRows::remove(widget, rows);
}

void ResultsRows::clear()
{
    assertGuiThread();
    widget->clearContents();
    widget->setRowCount(0);
    // Advanced before cleared() is emitted, so directly connected slots already see the new
    // generation.
    ++tableGeneration;
    emit cleared();
}
