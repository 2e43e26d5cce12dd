#pragma once

#include "rows/resultcolumns.h"

#include <QBrush>
#include <QColor>

class QTableWidget;

// The results table's colours and its columns set up on the widget. The table widget itself is
// the data; every unit that reads or writes it takes its colours from here.
namespace ResultsTable {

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

// The columns that hold numbers (time, size, HTTP Code): the view draws them flush right.
inline bool isNumberColumn(int column)
{
    return column == TimeColumn || column == SizeColumn || column == CodeColumn;
}

// Inserts the twelve columns in index order with their widths and header items.
void setUpColumns(QTableWidget *table);

} // namespace ResultsTable
