#pragma once

#include "cli/options.h"
#include "cli/resultrow.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace Cli {

// Which of a row's title, h1 and description texts stand in the same column of another row
// too. Markers and empty cells are never duplicates.
struct DuplicateFlags
{
    bool title = false;
    bool h1 = false;
    bool description = false;
};
std::vector<DuplicateFlags> duplicateFlags(const std::vector<ResultRow> &rows);

// The jsonl names of the twelve columns, in column order.
extern const char *const jsonNames[ResultsTable::ColumnCount];

// One CSV field: quoted (inner quotes doubled) when it holds a comma, a quote, a carriage
// return or a line feed; as it is otherwise.
QString csvField(const QString &text);
// A header line of the twelve export names (and "found_on" with `foundOn`), then one line
// per row; every line ends with CR LF.
QString csvText(const std::vector<ResultRow> &rows, bool foundOn);

// A JSON string literal: quote, backslash and control characters escaped, the rest as it is.
QString jsonString(const QString &text);
// One row as one JSON object without a line end; "found_on" and "linked_from" only with
// `foundOn`, "missing_fragments" for a row whose fragments were checked, "in_sitemap" and
// "linked" for one compared with the sitemap.
QString jsonLine(const ResultRow &row, const DuplicateFlags &duplicates, bool foundOn);
QString jsonLines(const std::vector<ResultRow> &rows, bool foundOn);

// The bytes written for the rows: tsv exactly as Save To File writes the same rows, csv in
// the same encoding (the locale's when it holds every character, UTF-8 otherwise), jsonl in
// UTF-8.
QByteArray render(const std::vector<ResultRow> &rows, Format format, bool foundOn);

} // namespace Cli
