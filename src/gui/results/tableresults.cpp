/*
 * Converts between table rows and ResultRow values, and shows in the table how its rows compare
 * with saved results. append creates the rows through ResultsRows and fills them with writeRow;
 * rows reads them back with rowAt, which collects cell texts, tooltips and the facts held in item
 * roles. A role that is missing means the fact is unknown, so the writers leave it out instead of
 * storing a placeholder. markComparison adds tooltip lines and keeps the earlier tooltip in
 * SavedToolTipRole, from which clearComparison restores it and rowAt reads it.
 */
#include "results/tableresults.h"

#include "results/duplicateindex.h"
#include "results/resultsrows.h"
#include "results/resultstable.h"
#include "results/rowfacts.h"
#include "results/tablerows.h"
#include "rows/foundon.h"
#include "rows/runreport.h"

#include <QTableWidget>

#include <algorithm>

namespace TableResults {

namespace {

const char kFoundOnOne[] = "Found on: ";
const char kFoundOnPages[] = "Found on ";
const char kPagesNamed[] = " pages: ";
const char kNotSaved[] = "Not in the saved results";

// Column, text and red colour must all agree, so a title that merely contains the same words is
// read as a text.
bool isMarker(const QTableWidgetItem *item, int column)
{
    return ResultsTable::isMarkerColumn(column) && item->text() == QLatin1String(ResultsTable::kMoreThanOne)
           && item->foreground().color() == ResultsTable::red();
}

// The tooltip the item had before a comparison added its lines.
QString ownToolTip(const QTableWidgetItem *item)
{
    // Validity is what counts here: a saved tooltip may be empty and is still the one to return.
    const QVariant saved = item->data(ResultsTable::SavedToolTipRole);
    return saved.isValid() ? saved.toString() : item->toolTip();
}

// The pages a URL tooltip names (FoundOn::pagesLine): the first found first; "…" for the
// pages it leaves out is not one.
void readFoundOn(const QString &toolTip, ResultRow *row)
{
    // The first line alone names pages. "Found on: A" gives foundOn A and linkedFrom [A]; "Found
    // on 5 pages: A, B, …" gives foundOn A and linkedFrom [A, B]. Text in neither form leaves the
    // row unchanged.
    const QString line = toolTip.section(QLatin1Char('\n'), 0, 0);
    if (line.startsWith(QLatin1String(kFoundOnOne))) {
        row->foundOn = line.mid(int(qstrlen(kFoundOnOne)));
        row->linkedFrom = QStringList(row->foundOn);
        return;
    }
    const int named = line.indexOf(QLatin1String(kPagesNamed));
    if (!line.startsWith(QLatin1String(kFoundOnPages)) || named < 0)
        return;
    QStringList pages = line.mid(named + int(qstrlen(kPagesNamed))).split(QStringLiteral(", "));
    pages.removeAll(QStringLiteral("\u2026"));
    // value(0) gives an empty string if no page is left in the list.
    row->foundOn = pages.value(0);
    row->linkedFrom = pages;
}

CheckFacts checkFactsOf(const ResultRow &row)
{
    const RowCells::Cell &code = row.cells.cell(ResultsTable::CodeColumn);
    const bool error = code.text == QLatin1String(ResultsTable::kError);
    CheckFacts facts;
    // An answer counts as complete when there is a code and it is not the error text; for an
    // error, the code cell's tooltip holds the reason.
    facts.complete = code.present && !error;
    facts.contentType = row.contentType;
    facts.xRobotsTag = row.xRobotsTag;
    facts.titleLength = row.titleLength;
    facts.descriptionLength = row.descriptionLength;
    facts.wordCount = row.wordCount;
    if (error)
        facts.reason = code.toolTip;
    facts.timings = row.timings;
    facts.h1Text = row.h1Text;
    return facts;
}

CrawlFacts crawlFactsOf(const ResultRow &row)
{
    // sitePage and offSite are not set here and keep their defaults, true and false, so
    // notInSitemap() depends on the two sitemap flags.
    CrawlFacts facts;
    facts.depth = row.depth;
    facts.sitemapCompared = row.sitemapCompared;
    facts.inSitemap = row.inSitemap;
    // Without a sitemap comparison a missing link proves nothing, so the flag stays false. rowAt
    // reverses this with linked = !fromSitemap, so an unlinked row that was never compared comes
    // back as linked.
    facts.fromSitemap = row.sitemapCompared && !row.linked;
    facts.missingFragments = row.missingFragments;
    return facts;
}

void writeRow(QTableWidget *table, DuplicateIndex *index, int r, const ResultRow &row)
{
    using namespace ResultsTable;
    const bool page = RunReport::pageRead(row);
    // Worked out once with the same rule as the stored facts, so the request time and CheckFacts
    // agree on what a whole answer is.
    const bool complete = checkFactsOf(row).complete;
    for (int column = TimeColumn; column < ColumnCount; ++column) {
        const RowCells::Cell &cell = row.cells.cell(column);
        if (!cell.present)
            continue;
        QTableWidgetItem *item = nullptr;
        // Texts from the title to the description column go in through the duplicate index. It
        // places the item itself, so the item is fetched again for the tooltip. A marker is no
        // text to compare, so it is written directly, in the red that isMarker looks for.
        if (column >= TitleColumn && column <= DescriptionColumn && !cell.moreThanOne) {
            index->markedWrite(r, column, cell.text);
            item = table->item(r, column);
        } else {
            item = new QTableWidgetItem(cell.text);
            if (cell.moreThanOne)
                item->setForeground(redBrush());
            table->setItem(r, column, item);
        }
        QString toolTip = cell.toolTip;
        // rowAt takes a stored chain as the sign that redirects were followed, so the role is set
        // just when they were and the chain has steps.
        if (column == RedirectColumn && row.followedRedirects && !row.redirects.isEmpty()) {
            item->setData(RedirectChainRole, QVariant::fromValue(row.redirects));
            if (toolTip.isEmpty())
                toolTip = Redirects::chainText(row.redirects);
        }
        if (!toolTip.isEmpty())
            item->setToolTip(toolTip);
        if (column == CodeColumn && page)
            item->setData(PageRole, true);
        // A total of 0 is left out, so readers see no time instead of an instant answer.
        if (column == CodeColumn && complete && row.timings.totalUs > 0)
            item->setData(RequestTimeRole, row.timings.totalUs);
    }
    // The URL item must exist by now; append makes the rows with their addresses before it calls
    // this.
    QTableWidgetItem *url = table->item(r, UrlColumn);
    if (row.checked)
        url->setData(CheckRole, QVariant::fromValue(checkFactsOf(row)));
    // A negative depth means there are no crawl facts, and hasCrawlFacts then stays false for the
    // row.
    if (row.depth >= 0)
        url->setData(CrawlRole, QVariant::fromValue(crawlFactsOf(row)));
    // Stored as soon as one of the values is known, with -1 standing for an unknown inlinks or
    // index. If none is, rowAt turns to the tooltip for the linking pages.
    if (!row.foundOn.isEmpty() || !row.linkedFrom.isEmpty() || row.inlinks >= 0
        || row.fragmentsChecked || row.index >= 0) {
        url->setData(OpenedRole, QVariant::fromValue(OpenedFacts{
                                     row.foundOn, row.linkedFrom, row.inlinks,
                                     row.fragmentsChecked, row.index}));
    }
}

ResultRow rowAt(const QTableWidget *table, int r)
{
    using namespace ResultsTable;
    const QTableWidgetItem *url = table->item(r, UrlColumn);
    ResultRow row;
    row.cells = RowCells(url ? url->text() : QString());
    for (int column = TimeColumn; column < ColumnCount; ++column) {
        const QTableWidgetItem *item = table->item(r, column);
        if (!item)
            continue;
        // Tested before the text is taken, otherwise the marker would be read as the page's own
        // title or description.
        if (isMarker(item, column))
            row.cells.setMoreThanOne(column);
        else
            row.cells.set(column, item->text(), ownToolTip(item));
        if (column == RedirectColumn) {
            const QVariant chain = item->data(RedirectChainRole);
            row.followedRedirects = chain.isValid();
            row.redirects = chain.value<RedirectChain>();
        }
    }
    row.checked = row.cells.has(CodeColumn);
    // These readers cope with a missing URL item, so they may run before the check for it further
    // down.
    if (RowFacts::hasCheckFacts(table, r)) {
        const CheckFacts facts = RowFacts::checkFacts(table, r);
        row.timings = facts.timings;
        row.contentType = facts.contentType;
        row.xRobotsTag = facts.xRobotsTag;
        row.titleLength = facts.titleLength;
        row.descriptionLength = facts.descriptionLength;
        row.wordCount = facts.wordCount;
        row.h1Text = facts.h1Text;
    }
    if (RowFacts::hasCrawlFacts(table, r)) {
        const CrawlFacts facts = RowFacts::crawlFacts(table, r);
        row.depth = facts.depth;
        row.sitemapCompared = facts.sitemapCompared;
        row.inSitemap = facts.inSitemap;
        row.linked = !facts.fromSitemap;
        row.missingFragments = facts.missingFragments;
        // Missing fragments prove that the check ran, but an empty list does not tell; the opened
        // facts below may still say so.
        row.fragmentsChecked = !facts.missingFragments.isEmpty();
    }
    if (!url)
        return row;
    const QVariant opened = url->data(OpenedRole);
    if (opened.isValid()) {
        const OpenedFacts facts = opened.value<OpenedFacts>();
        row.foundOn = facts.foundOn;
        row.linkedFrom = facts.linkedFrom;
        row.inlinks = facts.inlinks;
        // Either source is enough, so a true found in the crawl facts is not lost.
        row.fragmentsChecked = row.fragmentsChecked || facts.fragmentsChecked;
        row.index = facts.index;
    } else {
        readFoundOn(ownToolTip(url), &row);
    }
    Baseline::Mark mark;
    if (comparisonMark(table, r, &mark))
        row.baseline = Baseline::markName(mark);
    return row;
}

// Adds `line` under the item's tooltip, keeping what it had first.
void addLine(QTableWidgetItem *item, const QString &line)
{
    // Read before the tooltip changes. With own text "A", adding "x" and then "y" shows A, x and y
    // on three lines, while SavedToolTipRole still holds "A". An empty tooltip is saved too, as a
    // valid empty string, which stops the second call from saving the line added by the first.
    const QString own = ownToolTip(item);
    if (!item->data(ResultsTable::SavedToolTipRole).isValid())
        item->setData(ResultsTable::SavedToolTipRole, own);
    const QString now = item->toolTip();
    item->setToolTip(now.isEmpty() ? line : now + QLatin1Char('\n') + line);
}

} // namespace

std::vector<ResultRow> rows(const QTableWidget *table)
{
    std::vector<ResultRow> results;
    const int count = table->rowCount();
    results.reserve(size_t(count));
    for (int r = 0; r < count; ++r)
        results.push_back(rowAt(table, r));
    return results;
}

void append(ResultsRows *rows, const std::vector<ResultRow> &results)
{
    // Both lists get one entry per result, in the same order, because appendRows pairs them by
    // position.
    QStringList addresses;
    QStringList toolTips;
    addresses.reserve(int(results.size()));
    toolTips.reserve(int(results.size()));
    for (const ResultRow &row : results) {
        addresses << row.cells.text(ResultsTable::UrlColumn);
        toolTips << FoundOn::pagesLine(FoundOn::pagesLinking(
                row.foundOn, row.linkedFrom, row.cells.text(ResultsTable::UrlColumn)));
    }
    // Taken before the rows are added: with 10 rows in the table, results 0 to 2 are written to
    // rows 10 to 12.
    const int first = rows->rowCount();
    rows->appendRows(addresses, 0, toolTips);
    QTableWidget *table = rows->table();
    DuplicateIndex *index = DuplicateIndex::of(table);
    const TableRows::RowHeaderUpdatesOff off(table);
    for (size_t i = 0; i < results.size(); ++i)
        writeRow(table, index, first + int(i), results[i]);
}

QString savedLine(const RowCells::Cell &saved)
{
    // Keeps a cell that was not there apart from one that was saved with an empty text.
    if (!saved.present)
        return QStringLiteral("Saved: no value");
    return QStringLiteral("Saved: ") + saved.text;
}

void markComparison(QTableWidget *table, const std::vector<Baseline::Comparison> &comparisons,
                    const std::vector<ResultRow> &saved)
{
    ResultsRows::assertGuiThread();
    // Old marks go first; otherwise lines of two comparisons would pile up in one tooltip.
    clearComparison(table);
    // Comparison r belongs to table row r, and the shorter of the two sets the limit.
    const int count = std::min(table->rowCount(), int(comparisons.size()));
    for (int r = 0; r < count; ++r) {
        QTableWidgetItem *url = table->item(r, ResultsTable::UrlColumn);
        if (!url)
            continue;
        const Baseline::Comparison &comparison = comparisons[size_t(r)];
        // Set before a line is added, since clearComparison takes this role as the sign that a row
        // has tooltips to restore.
        url->setData(ResultsTable::BaselineRole, int(comparison.mark));
        if (comparison.mark == Baseline::Mark::New) {
            addLine(url, QLatin1String(kNotSaved));
            // A new row has no saved counterpart, so comparison.saved must not be used as an index
            // for it.
            continue;
        }
        const RowCells &before = saved[size_t(comparison.saved)].cells;
        for (const int column : comparison.changedColumns) {
            const QString line = savedLine(before.cell(column));
            if (QTableWidgetItem *item = table->item(r, column))
                addLine(item, line);
            else        // no cell now to carry it: the address says it
                addLine(url, QString::fromUtf8(ResultsTable::headerLabels[column])
                                 + QLatin1String(" ") + line);
        }
    }
}

void clearComparison(QTableWidget *table)
{
    ResultsRows::assertGuiThread();
    const int count = table->rowCount();
    for (int r = 0; r < count; ++r)
        clearComparison(table, r);
}

void clearComparison(QTableWidget *table, int row)
{
    QTableWidgetItem *url = table->item(row, ResultsTable::UrlColumn);
    // A row without a mark has no added lines, which makes clearing cheap for the rows
    // writeChecked overwrites.
    if (!url || !url->data(ResultsTable::BaselineRole).isValid())
        return;
    url->setData(ResultsTable::BaselineRole, QVariant());
    for (int column = 0; column < table->columnCount(); ++column) {
        QTableWidgetItem *item = table->item(row, column);
        if (!item)
            continue;
        const QVariant own = item->data(ResultsTable::SavedToolTipRole);
        if (!own.isValid())
            continue;
        // The tooltip is put back before its copy is removed; afterwards ownToolTip reads the live
        // tooltip again.
        item->setToolTip(own.toString());
        item->setData(ResultsTable::SavedToolTipRole, QVariant());
    }
}

bool comparisonMark(const QTableWidget *table, int row, Baseline::Mark *mark)
{
    const QTableWidgetItem *url = table->item(row, ResultsTable::UrlColumn);
    const QVariant value = url ? url->data(ResultsTable::BaselineRole) : QVariant();
    // On false, *mark is left untouched, so callers must test the result before they use it.
    if (!value.isValid())
        return false;
    *mark = Baseline::Mark(value.toInt());
    return true;
}

} // namespace TableResults
