#pragma once

#include "rows/resultcolumns.h"

#include <QString>

#include <vector>

class QTextCodec;
class RowCells;

// The tab-separated text of the results file and of the clipboard, and the codec it is written
// with; for the window's table and for rows without a table alike.
namespace Tsv {

// A header line of the twelve export names, then one line per row: the column 0 text and, for
// every further column, a tab and the cell's text (nothing for a cell without an item), where
// `cellText(row, column)` gives a cell's text. Every line ends with one line feed; cell texts
// are written raw, so a tab or line feed in a cell adds a field or a line.
template <class CellText>
QString render(int rows, int columns, const CellText &cellText)
{
    QString text;
    for (int column = 0; column < ResultsTable::ColumnCount; ++column) {
        if (column > 0)
            text += QLatin1Char('\t');
        text += QLatin1String(ResultsTable::exportNames[column]);
    }
    text += QLatin1Char('\n');

    for (int row = 0; row < rows; ++row) {
        text += cellText(row, 0);
        for (int column = 1; column < columns; ++column) {
            text += QLatin1Char('\t');
            text += cellText(row, column);
        }
        text += QLatin1Char('\n');
    }
    return text;
}

// The text for rows without a table, cell for cell as the table's items would give it.
QString text(const std::vector<RowCells> &rows);

// The codec the results file is written with: the locale's when it can encode the whole text,
// UTF-8 otherwise, so that no character turns into a question mark.
QTextCodec *fileCodec(const QString &text);

} // namespace Tsv
