/*
 * Defines the three tables that are indexed by ResultsTable::Column: their entries must stay in
 * the enum's order, and a missing one compiles silently, leaving a null label or a zero width at
 * the end.
 */
#include "rows/resultcolumns.h"

namespace ResultsTable {

const char *const headerLabels[ColumnCount] = {
    "URL", "Resp. Time, ms.", "Size", "Encoding", "HTTP Code", "Redirect Target",
    "<title>", "<h1>", "meta description", "meta keywords", "rel canonical", "meta robots",
};

const char *const exportNames[ColumnCount] = {
    "URL", "Resp. Time, ms.", "Size", "Encoding", "HTTP Code", "Redirect Target",
    "<title>", "<h1>", "meta description", "meta keywords", "canonical", "robots",
};

const int columnWidths[ColumnCount] = {500, 150, 150, 150, 100, 500,
                                       500, 500, 500, 500, 500, 250};

} // namespace ResultsTable
