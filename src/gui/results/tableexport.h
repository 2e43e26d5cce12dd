#pragma once

#include <QString>

class QTableWidget;

// The two renderings of the results table that leave the program: the tab-separated text of
// the results file and of the clipboard, and the clipboard's HTML table with the cell colours.
// They read the table's cells, so they run on the GUI thread, like everything that touches it.
namespace TableExport {

// The results file's text (Tsv::render) of the table's items.
QString tabSeparated(const QTableWidget *table);
// The HTML table: a fixed head with the bold header row, one <tr> per row with the colour of
// every cell (bold when not black), texts HTML-escaped, and "</table>" at the end. The html
// element is left open and no line feed is added outside cell texts.
QString html(const QTableWidget *table);

} // namespace TableExport
