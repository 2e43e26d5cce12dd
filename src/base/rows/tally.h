#pragma once

#include "rows/duplicateflags.h"
#include "rows/resultrow.h"
#include "rows/rowcells.h"

#include <QSet>
#include <QString>

#include <vector>

// The class of a row's HTTP Code cell, by the window's rule (RowFilter::statusClassOf), as
// --fail-on names it: "2xx" to "5xx", "other" for any other status, "error" for ERROR, and an
// empty text for a row not checked.
QString statusClass(const RowCells &row);

// The classes of a broken link: 4xx, 5xx and ERROR ("error"). What the window counts as
// failing, and what the reports list as broken.
bool isBrokenClass(const QString &type);
QSet<QString> brokenClasses();

// What a run's summary and reports count over its rows.
struct Tally
{
    int rows = 0;
    int checked = 0;
    int ok = 0;                     // 2xx
    int redirects = 0;              // 3xx
    int clientErrors = 0;           // 4xx
    int serverErrors = 0;           // 5xx
    int other = 0;
    int errors = 0;                 // ERROR
    int duplicateTitles = 0;        // rows whose title stands in another row too
    int duplicateH1s = 0;
    int duplicateDescriptions = 0;
    int moreThanOne = 0;            // rows with at least one marker

    // The counts of two sets of rows together.
    Tally &operator+=(const Tally &added);
};
Tally tally(const std::vector<ResultRow> &rows, const std::vector<DuplicateFlags> &flags);
