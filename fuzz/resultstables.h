#pragma once

// The results tables the fuzz targets write into.

#include "results/resultstable.h"

#include <QTableWidget>

namespace FuzzTargets {

// A table with the results columns, made once per target and kept for the whole run (building
// a table widget per input would cost more than the work on it): the target empties it for each
// input. Never destroyed, since it must not outlive the application object at exit.
inline QTableWidget *newResultsTable()
{
    auto *table = new QTableWidget;
    ResultsTable::setUpColumns(table);
    return table;
}

} // namespace FuzzTargets
