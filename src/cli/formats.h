#pragma once

#include "cli/options.h"
#include "rows/resultrow.h"
#include "rows/runfacts.h"

#include <QByteArray>

#include <vector>

namespace Cli {

// The bytes written for the rows: tsv exactly as Save To File writes the same rows, csv in
// the same encoding (the locale's when it holds every character, UTF-8 otherwise), jsonl in
// UTF-8, html (the report of formats/htmlreport.h) in UTF-8. `run.crawled` adds the crawl's
// found-on fields.
QByteArray render(const std::vector<ResultRow> &rows, Format format, const RunFacts &run);

} // namespace Cli
