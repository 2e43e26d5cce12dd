#pragma once

#include "rows/pagemetadata.h"

class QTableWidget;

// GUI thread: writes columns 6 to 11 of the row, with the duplicate
// marking and the "MORE THAN ONE!" markers.
void writeMetadata(QTableWidget *table, int row, const PageMetadata &metadata);
