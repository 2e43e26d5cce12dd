/*
 * Builds the table's columns from the shared width and label arrays, both indexed by logical
 * column.
 */
#include "results/resultstable.h"

#include <QTableWidget>

namespace ResultsTable {

void setUpColumns(QTableWidget *table)
{
    for (int column = 0; column < ColumnCount; ++column) {
        table->insertColumn(column);
        table->setColumnWidth(column, columnWidths[column]);
    }
    // The table takes ownership of each header item.
    for (int column = 0; column < ColumnCount; ++column)
        table->setHorizontalHeaderItem(column,
                                       new QTableWidgetItem(QString::fromUtf8(headerLabels[column])));
}

} // namespace ResultsTable
