/*
 * Keeps two sets of facts, what the crawl knew and what the check answered, as typed values in
 * data roles of a row's URL item, and reads them back by row. The readers share urlData, so a row
 * without the item or the role yields defaults instead of failing. writeChecked is the writing
 * side: it drops the comparison marks, replaces the answer's cells, adds the page fields and last
 * stores the CheckFacts built from the same CheckedRow.
 */
#include "results/rowfacts.h"

#include "results/metadatacells.h"
#include "results/resultstable.h"
#include "results/tableresults.h"

#include <QTableWidget>

CheckFacts CheckFacts::of(const CheckedRow &row)
{
    CheckFacts facts;
    facts.complete = row.complete;
    facts.contentType = row.contentType;
    facts.xRobotsTag = row.xRobotsTag;
    facts.titleLength = row.titleLength();
    facts.descriptionLength = row.descriptionLength();
    facts.wordCount = row.wordCount();
    facts.reason = row.reason;
    facts.timings = row.timings;
    // The list must hold an entry before first() is called; without a page or an h1 the text stays
    // null.
    if (row.page && !row.metadata.h1Texts.isEmpty())
        facts.h1Text = row.metadata.h1Texts.first();
    return facts;
}

namespace RowFacts {

namespace {

// An invalid QVariant stands for both no item and no data, so value<>() gives a default struct,
// isValid() gives false and toBool() gives false.
QVariant urlData(const QTableWidget *table, int row, int role)
{
    const QTableWidgetItem *item = table->item(row, ResultsTable::UrlColumn);
    return item ? item->data(role) : QVariant();
}

} // namespace

CrawlFacts crawlFacts(const QTableWidget *table, int row)
{
    return urlData(table, row, ResultsTable::CrawlRole).value<CrawlFacts>();
}

bool hasCrawlFacts(const QTableWidget *table, int row)
{
    return urlData(table, row, ResultsTable::CrawlRole).isValid();
}

CheckFacts checkFacts(const QTableWidget *table, int row)
{
    return urlData(table, row, ResultsTable::CheckRole).value<CheckFacts>();
}

bool hasCheckFacts(const QTableWidget *table, int row)
{
    return urlData(table, row, ResultsTable::CheckRole).isValid();
}

bool isFilled(const QTableWidget *table, int row)
{
    return urlData(table, row, ResultsTable::FilledRole).toBool();
}

void writeChecked(QTableWidget *table, int row, const CheckedRow &checked)
{
    // The new answer is not what a comparison with saved results judged.
    TableResults::clearComparison(table, row);
    for (int column = ResultsTable::TimeColumn; column <= ResultsTable::RedirectColumn;
         ++column) {
        // A column the answer does not fill keeps the item it had.
        if (!checked.cells.has(column))
            continue;
        const RowCells::Cell &cell = checked.cells.cell(column);
        // A fresh item starts without the roles of an earlier answer, so an old page mark,
        // redirect chain or request time cannot linger. The roles are set before setItem hands the
        // item to the table, which then owns it.
        auto *item = new QTableWidgetItem(cell.text);
        if (!cell.toolTip.isEmpty())
            item->setToolTip(cell.toolTip);
        if (column == ResultsTable::CodeColumn && checked.page)
            item->setData(ResultsTable::PageRole, true);
        if (column == ResultsTable::RedirectColumn && !checked.redirects.isEmpty())
            item->setData(ResultsTable::RedirectChainRole,
                          QVariant::fromValue(checked.redirects));
        if (column == ResultsTable::CodeColumn && checked.complete)
            item->setData(ResultsTable::RequestTimeRole, checked.timings.totalUs);
        table->setItem(row, column, item);
    }
    if (checked.page)
        writeMetadata(table, row, checked.metadata);
    if (QTableWidgetItem *url = table->item(row, ResultsTable::UrlColumn)) {
        url->setData(ResultsTable::CheckRole, QVariant::fromValue(CheckFacts::of(checked)));
        // An invalid value reads as false in isFilled.
        url->setData(ResultsTable::FilledRole, QVariant());
    }
}

} // namespace RowFacts
