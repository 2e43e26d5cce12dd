#pragma once

#include <Qt>

// The results table's twelve columns and their texts, as plain values: the window's table, the
// command-line tool's rows and every format take their column numbers from here.
namespace ResultsTable {

enum Column {
    UrlColumn = 0,
    TimeColumn,
    SizeColumn,
    EncodingColumn,
    CodeColumn,
    RedirectColumn,
    TitleColumn,
    H1Column,
    DescriptionColumn,
    KeywordsColumn,
    CanonicalColumn,
    RobotsColumn,
    ColumnCount
};

// Header labels of the table, in column order.
extern const char *const headerLabels[ColumnCount];
// Column names of the saved file and the clipboard table: the table's labels except the
// last two, "canonical" and "robots".
extern const char *const exportNames[ColumnCount];
extern const int columnWidths[ColumnCount];

// Written instead of a value when a page has more than one such element.
const char kMoreThanOne[] = "MORE THAN ONE!";
// The columns that can hold it, in column order (the description and keywords take the last
// value instead).
const int kMarkerColumns[] = {TitleColumn, H1Column, CanonicalColumn, RobotsColumn};
inline bool isMarkerColumn(int column)
{
    return column == TitleColumn || column == H1Column || column == CanonicalColumn
           || column == RobotsColumn;
}
// Written to the HTTP Code column when a check got no complete HTTP answer.
const char kError[] = "ERROR";

// Set (true) on the HTTP Code item of a row whose page fields were read: an HTML page answered
// with 200. Only such a row can miss a title, h1 or description. Exports do not show it.
const int PageRole = Qt::UserRole;
// Set on the Redirect Target item of a row whose redirects were followed: its RedirectChain
// (rows/redirectchain.h), kept beside the cells for the filter and the details. Exports do not
// show it.
const int RedirectChainRole = Qt::UserRole + 1;
// On the HTTP Code item of a row whose check got a whole answer: the request's own time in
// microseconds (qint64) from sending to the last byte, which the Slow finding judges (column 1
// counts from the moment the row was handed out, and has no cell under a millisecond). Exports
// do not show it.
const int RequestTimeRole = Qt::UserRole + 24;

} // namespace ResultsTable
