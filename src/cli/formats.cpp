/*
 * Turns result rows into the bytes of one output format. Csv and tab-separated text go through a
 * codec picked from the text itself; the other formats' writers return bytes directly.
 */
#include "cli/formats.h"

#include "formats/csv.h"
#include "formats/htmlreport.h"
#include "formats/jsonl.h"
#include "formats/junitreport.h"
#include "formats/markdownreport.h"
#include "formats/tabseparated.h"

#include <QTextCodec>

namespace Cli {

namespace {

QByteArray encodeForFile(const QString &text)
{
    return Tsv::fileCodec(text)->fromUnicode(text);
}

} // namespace

QByteArray render(const std::vector<ResultRow> &rows, Format format, const RunFacts &run)
{
    switch (format) {
    case Format::Csv:
        return encodeForFile(csvText(rows, run.crawled));
    case Format::Jsonl:
        return jsonLinesUtf8(rows, run.crawled, run.slowMs);
    case Format::Junit:
        return junitReport(rows, run);
    case Format::Markdown:
        return markdownReport(rows, run);
    case Format::Html:
        return htmlReport(rows, run);
    case Format::Tsv:
        // Leaves only the switch: the tab-separated text is built below from the cells alone, so
        // nothing in `run` affects it.
        break;
    }
    std::vector<RowCells> cells;
    cells.reserve(rows.size());
    for (const ResultRow &row : rows)
        cells.push_back(row.cells);
    return encodeForFile(Tsv::text(cells));
}

} // namespace Cli
