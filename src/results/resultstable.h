#pragma once

#include <QBrush>
#include <QColor>

class QTableWidget;

// The results table's columns, labels and colours. The table widget itself is the data; every
// unit that reads or writes it takes its column numbers and colours from here.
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
// Written to the HTTP Code column when a check got no complete HTTP answer.
const char kError[] = "ERROR";

// Set (true) on the HTTP Code item of a row whose page fields were read: an HTML page answered
// with 200. Only such a row can miss a title, h1 or description. Exports do not show it.
const int PageRole = Qt::UserRole;

inline QColor black() { return QColor(0, 0, 0); }
inline QColor blue() { return QColor(0, 0, 255); }    // duplicate
inline QColor red() { return QColor(255, 0, 0); }     // more than one element

// Backgrounds the view paints behind the HTTP Code cell (the items keep none, so the exports'
// colours stay as they are); light enough for black text.
inline QColor clientErrorTint() { return QColor(255, 222, 173); }    // 4xx, light orange
inline QColor serverErrorTint() { return QColor(255, 196, 196); }    // 5xx, light red
inline QColor errorTint() { return QColor(221, 221, 221); }          // ERROR, light grey

// Solid brushes of the three colours, one each for the whole table: items that share a brush
// share its data, which keeps a large table small. GUI thread.
inline const QBrush &blackBrush() { static const QBrush brush(black()); return brush; }
inline const QBrush &blueBrush() { static const QBrush brush(blue()); return brush; }
inline const QBrush &redBrush() { static const QBrush brush(red()); return brush; }

// Inserts the twelve columns in index order with their widths and header items.
void setUpColumns(QTableWidget *table);

} // namespace ResultsTable
