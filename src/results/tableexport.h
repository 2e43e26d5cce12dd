#pragma once

#include <QString>

#include <vector>

class QTableWidget;
class RowCells;
class QTextCodec;

// The two renderings of the results table that leave the program: the tab-separated text of
// the results file and of the clipboard, and the clipboard's HTML table with the cell colours.
// The caller holds tableMutex while they read the table's cells.
namespace TableExport {

// A header line of the twelve export names, then one line per row: the column 0 text and, for
// every further column, a tab and the cell's text (nothing for a cell without an item). Every
// line ends with one line feed; cell texts are written raw, so a tab or line feed in a cell adds
// a field or a line.
QString tabSeparated(const QTableWidget *table);
// The same text for rows without a table, cell for cell as the table's items would give it.
QString tabSeparated(const std::vector<RowCells> &rows);

// The HTML table: a fixed head with the bold header row, one <tr> per row with the colour of
// every cell (bold when not black), texts HTML-escaped, and "</table>" at the end. The html
// element is left open and no line feed is added outside cell texts.
QString html(const QTableWidget *table);

// The codec the results file is written with: the locale's when it can encode the whole text,
// UTF-8 otherwise, so that no character turns into a question mark.
QTextCodec *fileCodec(const QString &text);

} // namespace TableExport
