#pragma once

#include "net/httpengine.h"
#include "rows/rowcells.h"

#include <QString>

namespace Cli {

// One output row: the twelve cells as the window's table would hold them, and what only the
// command line reports beside them.
struct ResultRow
{
    RowCells cells;
    bool checked = false;           // the check ended with an answer or an error
    Net::Timings timings;           // of the check's request, when checked
    QString foundOn;                // crawl: the page the address was first found on
    int attempts = 0;               // requests the check took, when retries are allowed; 0:
                                    // not told (no retries), and left out of jsonl
};

} // namespace Cli
