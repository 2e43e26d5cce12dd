#pragma once

#include "rows/duplicateflags.h"
#include "rows/resultcolumns.h"
#include "rows/resultrow.h"
#include "rows/rowfilter.h"

#include <QString>

#include <vector>

// The jsonl names of the twelve columns, in column order.
extern const char *const jsonNames[ResultsTable::ColumnCount];

// A JSON string literal: quote, backslash and control characters escaped, the rest as it is.
QString jsonString(const QString &text);
// One row as one JSON object without a line end; "found_on" and "linked_from" only with
// `foundOn`, "missing_fragments" for a row whose fragments were checked, "in_sitemap" and
// "linked" for one compared with the sitemap, "index" for a row that knows its place in the
// input and "baseline" for one compared with a saved run. "slow": the check got a whole answer
// whose request took more than `slowMs` (RowFilter::isSlow).
QString jsonLine(const ResultRow &row, const DuplicateFlags &duplicates, bool foundOn,
                 int slowMs = RowFilter::kDefaultSlowMs);
QString jsonLines(const std::vector<ResultRow> &rows, bool foundOn,
                  int slowMs = RowFilter::kDefaultSlowMs);
// The same lines as UTF-8, made line by line: a run's text in UTF-8 is about half the size of
// the same text held as a QString, which cannot grow past 2^31 bytes.
QByteArray jsonLinesUtf8(const std::vector<ResultRow> &rows, bool foundOn,
                         int slowMs = RowFilter::kDefaultSlowMs);
// One line jsonLine() wrote, read back into `row`: every cell with its text, marker and
// reason, the timings, found-on, linked-from and the details. The duplicate flags and "slow"
// are not read: they follow from the rows. False, with `problem` saying why, for a line that
// is no JSON object or has no "url" text.
bool readJsonLine(const QByteArray &line, ResultRow *row, QString *problem = nullptr);

// True when the row's check got a whole answer and its request was slow.
bool isSlow(const ResultRow &row, int slowMs);
