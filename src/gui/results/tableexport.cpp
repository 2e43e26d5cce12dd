/*
 * Renders the table's items as text in two ways, walking the cells by row and column and writing
 * an empty cell where no item exists. The tab-separated form leaves the layout to Tsv::render and
 * supplies just the texts. The HTML form is built by appending to one string, with ColourNames
 * sparing a new colour name for each run of cells of the same colour.
 */
#include "results/tableexport.h"

#include "results/resultstable.h"
#include "formats/tabseparated.h"

#include <QTableWidget>

namespace TableExport {

namespace {

const char kHtmlStart[] =
    "<html><style>br{mso-data-placement:same-cell;}</style>           <table><tr>";

// The "#rrggbb" name of a cell's foreground colour; a cell without a brush reads as black, the
// colour of an empty QBrush. The last name is kept: a table holds only three colours.
class ColourNames
{
public:
    // The reference points at the kept name, so it holds its value just until a call with another
    // colour.
    const QString &of(const QTableWidgetItem *item)
    {
        const QRgb rgb = item->foreground().color().rgb();
        // The null check makes the first call build a name even if its colour value equals the
        // initial lastRgb of 0.
        if (name.isNull() || rgb != lastRgb) {
            lastRgb = rgb;
            name = QColor(rgb).name();
        }
        return name;
    }

private:
    QRgb lastRgb = 0;
    QString name;
};

} // namespace

QString tabSeparated(const QTableWidget *table)
{
    return Tsv::render(table->rowCount(), table->columnCount(),
                              [table](int row, int column) {
                                  // An item may be missing; its cell then becomes an empty text,
                                  // so the columns stay aligned.
                                  const QTableWidgetItem *item = table->item(row, column);
                                  return item ? item->text() : QString();
                              });
}

QString html(const QTableWidget *table)
{
    // Compared as a name with what ColourNames returns, so both sides have the same "#rrggbb"
    // form.
    const QString black = ResultsTable::black().name();
    ColourNames colours;
    QString html = QLatin1String(kHtmlStart);
    for (const char *name : ResultsTable::exportNames) {
        html += QLatin1String("<td><b>");
        html += QString::fromLatin1(name).toHtmlEscaped();
        html += QLatin1String("</b></td>");
    }
    html += QLatin1String("</tr>");

    const int rows = table->rowCount();
    const int columns = table->columnCount();
    for (int row = 0; row < rows; ++row) {
        html += QLatin1String("<tr>");
        // Loaders always fill column 0; should a row lack it, it gets an empty cell.
        if (const QTableWidgetItem *item = table->item(row, 0)) {
            html += QLatin1String("<td  style=\"color: #");
            // The "#" is already in the literal above, so it is cut from the name: "#ff0000" adds
            // "ff0000" and gives "color: #ff0000". Unlike the later columns, this one is written
            // without bold in any colour.
            html += colours.of(item).midRef(1);
            html += QLatin1String("\">");
            html += item->text().toHtmlEscaped();
            html += QLatin1String("</td>");
        } else {
            html += QLatin1String("<td></td>");
        }
        for (int column = 1; column < columns; ++column) {
            const QTableWidgetItem *item = table->item(row, column);
            if (!item) {
                html += QLatin1String("<td></td>");
                continue;
            }
            // The reference stays good through this cell because the next call to of() comes with
            // the next item.
            const QString &colour = colours.of(item);
            const bool bold = colour != black;
            html += QLatin1String("<td style=\"color:");
            html += colour;
            html += QLatin1String(";\">");
            if (bold)
                html += QLatin1String("<b>");
            html += item->text().toHtmlEscaped();
            if (bold)
                html += QLatin1String("</b>");
            html += QLatin1String("</td>");
        }
        html += QLatin1String("</tr>");
    }
    html += QLatin1String("</table>");
    return html;
}

} // namespace TableExport
