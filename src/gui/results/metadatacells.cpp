/*
 * Writes one page's metadata into its table row on the GUI thread. Titles, H1s and descriptions go
 * through the table's DuplicateIndex, while keywords, robots and canonicals are set as plain
 * items. Where a field's repeats are flagged, the red marker ends up as the cell's content in
 * place of the values.
 */
#include "results/metadatacells.h"

#include "results/duplicateindex.h"
#include "results/resultstable.h"

#include <QBrush>
#include <QTableWidget>

namespace {

void installMarker(QTableWidget *table, int row, int column)
{
    auto *item = new QTableWidgetItem(QString::fromUtf8(ResultsTable::kMoreThanOne));
    item->setForeground(ResultsTable::redBrush());
    table->setItem(row, column, item);
}

// The first value with no foreground; the second and every later one writes the marker again.
void writeFirstOrMarker(QTableWidget *table, int row, int column, const QStringList &values)
{
    // Three values write the first value, then the marker twice; setItem() deletes the item it
    // replaces. An empty list leaves the cell untouched.
    for (int i = 0; i < values.size(); ++i) {
        if (i == 0)
            table->setItem(row, column, new QTableWidgetItem(values.at(i)));
        else
            installMarker(table, row, column);
    }
}

} // namespace

void writeMetadata(QTableWidget *table, int row, const PageMetadata &metadata)
{
    if (row < 0 || row >= table->rowCount())
        return;                                 // Clear All removed the row meanwhile
    DuplicateIndex *index = DuplicateIndex::of(table);

    for (const QString &title : metadata.titles)
        index->markedWrite(row, ResultsTable::TitleColumn, title);
    // The marker comes after the loop because it has to replace the last title written; it
    // bypasses the index.
    if (metadata.titles.size() >= 2)
        installMarker(table, row, ResultsTable::TitleColumn);

    for (const QString &h1 : metadata.h1s)
        index->markedWrite(row, ResultsTable::H1Column, h1);
    if (metadata.h1s.size() >= 2)
        installMarker(table, row, ResultsTable::H1Column);

    for (const QString &description : metadata.descriptions)
        index->markedWrite(row, ResultsTable::DescriptionColumn, description);
    // No marker here: with several values the last one stays.
    for (const QString &keywords : metadata.keywords)
        table->setItem(row, ResultsTable::KeywordsColumn, new QTableWidgetItem(keywords));
    writeFirstOrMarker(table, row, ResultsTable::RobotsColumn, metadata.robots);
    writeFirstOrMarker(table, row, ResultsTable::CanonicalColumn, metadata.canonicals);
}
