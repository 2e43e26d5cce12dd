#pragma once

#include "rows/baseline.h"
#include "rows/resultrow.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <Qt>

#include <vector>

class QTableWidget;
class ResultsRows;

namespace ResultsTable {

// On the URL item of a row a results file put there: OpenedFacts, what the file told that
// neither a cell nor the row's facts hold. Moves and goes with the row.
const int OpenedRole = Qt::UserRole + 50;
// On the URL item of a row compared with saved results: its Baseline::Mark as an int.
const int BaselineRole = Qt::UserRole + 51;
// On an item whose tooltip gained the saved value: the tooltip it had before (maybe empty).
const int SavedToolTipRole = Qt::UserRole + 52;

} // namespace ResultsTable

// What a results file told of a row beyond its cells and the facts a check or a crawl keeps.
struct OpenedFacts
{
    QString foundOn;
    QStringList linkedFrom;
    int inlinks = -1;
    bool fragmentsChecked = false;
    qint64 index = -1;
};
Q_DECLARE_METATYPE(OpenedFacts)

// The results table as a run's rows (ResultRow) and back: for the reports, Open Results and
// Compare With Saved Results. GUI thread, like every touch of the table.
namespace TableResults {

// Every row of the table, hidden ones too, in table order: the cells with their texts, red
// markers and the ERROR reason, whether it was checked, its facts (the details a check and a
// crawl keep), the pages it was found on (where the table keeps them: what a results file
// told, else what the URL's tooltip names), the redirect chain when one was followed, and how
// it compared with saved results.
std::vector<ResultRow> rows(const QTableWidget *table);

// Appends `results` at the end of the table in one insertion (ResultsRows::appendRows), then
// writes their cells as a check writes them (plain items, the reason as the ERROR cell's
// tooltip, the markers red, titles, h1s and descriptions through the duplicate index, so blue
// is recomputed over the whole table) and their facts, so that the filter and the details
// pane know them. The rows are ordinary rows with answers: START checks them again.
void append(ResultsRows *rows, const std::vector<ResultRow> &results);

// Marks the rows as compared with `saved` (one comparison per table row, as Baseline::compare
// gives them): the mark on the URL item, "Saved: ..." under the tooltip of each changed cell
// and "Not in the saved results" under a new row's URL tooltip. Any earlier marks go first.
void markComparison(QTableWidget *table, const std::vector<Baseline::Comparison> &comparisons,
                    const std::vector<ResultRow> &saved);
// Removes every comparison mark and tooltip line; of one row: a check's answer replaces the
// cells it was compared by.
void clearComparison(QTableWidget *table);
void clearComparison(QTableWidget *table, int row);
// The row's mark; false when it was not compared.
bool comparisonMark(const QTableWidget *table, int row, Baseline::Mark *mark);

// The tooltip line for a changed cell's saved value: "Saved: <text>", "Saved: no value".
QString savedLine(const RowCells::Cell &saved);

} // namespace TableResults
