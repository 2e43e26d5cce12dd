/*
 * Renders result rows through the shared template and picks a codec by testing the finished text.
 */
#include "formats/tabseparated.h"

#include "rows/rowcells.h"

#include <QTextCodec>

namespace Tsv {

QString text(const std::vector<RowCells> &rows)
{
    // The lambda returns a reference, so rendering makes no temporary copy of a cell.
    return render(int(rows.size()), ResultsTable::ColumnCount,
                  [&rows](int row, int column) -> const QString & {
                      return rows[size_t(row)].text(column);
                  });
}

QTextCodec *fileCodec(const QString &text)
{
    QTextCodec *locale = QTextCodec::codecForLocale();
    if (locale->canEncode(text))
        return locale;
    return QTextCodec::codecForName("UTF-8");
}

} // namespace Tsv
