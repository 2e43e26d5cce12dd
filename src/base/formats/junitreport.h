#pragma once

#include "formats/xmltext.h"
#include "rows/resultrow.h"
#include "rows/runfacts.h"

#include <QByteArray>
#include <QString>

#include <vector>

// A run as JUnit XML, as CI servers read test reports, in UTF-8: one <testsuite> in
// <testsuites>, one <testcase> per row in row order, named by its address (without a
// password) in the class of its host. A row whose status class is in `run.failOn` has a
// <failure> of that class whose message tells the status and, for ERROR, the reason; a row not
// checked is <skipped/>, saying why. A row compared with a saved run says how in its
// <system-out> ("baseline: new"), where the common schema has room for it.
QByteArray junitReport(const std::vector<ResultRow> &rows, const RunFacts &run);
