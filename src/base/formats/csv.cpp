/*
 * Turns result rows into comma-separated text. csvText() writes the header and the row lines, and
 * passes each export name and cell through csvField(), which decides on quoting.
 */
#include "formats/csv.h"

#include "rows/resultcolumns.h"

QString csvField(const QString &text)
{
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r')
            || c == QLatin1Char('\n')) {
            quoted = true;
            break;
        }
    }
    if (!quoted)
        return text;
    QString field = QStringLiteral("\"");
    // Each inner quote gets a second one before it, so a"b becomes "a""b" once the outer quotes
    // are added.
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            field += QLatin1Char('"');
        field += c;
    }
    field += QLatin1Char('"');
    return field;
}

QString csvText(const std::vector<ResultRow> &rows, bool foundOn)
{
    const QLatin1String lineEnd("\r\n");
    QString text;
    for (int column = 0; column < ResultsTable::ColumnCount; ++column) {
        if (column > 0)
            text += QLatin1Char(',');
        text += csvField(QString::fromUtf8(ResultsTable::exportNames[column]));
    }
    if (foundOn)
        text += QLatin1String(",found_on");
    text += lineEnd;
    for (const ResultRow &row : rows) {
        for (int column = 0; column < ResultsTable::ColumnCount; ++column) {
            if (column > 0)
                text += QLatin1Char(',');
            text += csvField(row.cells.text(column));
        }
        // Tested here as for the header, so header and rows keep the same number of fields; an
        // empty foundOn still gets its comma.
        if (foundOn) {
            text += QLatin1Char(',');
            text += csvField(row.foundOn);
        }
        text += lineEnd;
    }
    return text;
}
