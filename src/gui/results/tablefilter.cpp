/*
 * Keeps one byte per table row, the totals per status class and the hidden state of the rows in
 * step with the model. Model signals mark rows as pending and queue a single flush, which sends
 * each of them through evaluate. That method moves the row between the class totals and, if asked,
 * hides or shows it by matching rowAt against the filter. Setting a filter skips the queue and
 * evaluates all rows at once. The vector of bytes must have an entry for each row before a row is
 * marked or evaluated.
 */
#include "results/tablefilter.h"

#include "results/resultstable.h"
#include "results/rowfacts.h"
#include "results/tableresults.h"
#include "results/tablerows.h"

#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>

using RowFilter::StatusClass;


TableFilter::TableFilter(QTableWidget *table)
    : QObject(table), table(table), model(table->model())
{
    connect(model, &QAbstractItemModel::dataChanged, this, &TableFilter::dataChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { rowsInserted(first, last); });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { rowsRemoved(first, last); });
    connect(model, &QAbstractItemModel::modelReset, this, &TableFilter::reset);
    // Sorting and moved rows keep every row but change which is where: read them all again.
    connect(model, &QAbstractItemModel::layoutChanged, this, &TableFilter::markAllPending);
    connect(model, &QAbstractItemModel::rowsMoved, this, &TableFilter::markAllPending);
    // Takes in the rows the table already holds; the signals tell just of later changes.
    reset();
}

void TableFilter::setFilter(const RowFilter::Filter &filter)
{
    current = filter;
    {
        const TableRows::RowHeaderUpdatesOff off(table);
        for (int row = 0; row < int(rows.size()); ++row) {
            // Drops the pending bit, as the row is read right here.
            rows[size_t(row)] &= kClassMask;
            evaluate(row, true);
        }
    }
    // A flush that is still queued then finds nothing to do and returns.
    pending.clear();
    // The shown count, or whether it is said at all, may have changed.
    emit countsChanged();
}

int TableFilter::shownCount() const
{
    return table->rowCount() - hiddenCount();
}

int TableFilter::hiddenCount() const
{
    // Taken from the header instead of a counter of its own, so removed rows need no bookkeeping
    // here.
    return table->verticalHeader()->hiddenSectionCount();
}

void TableFilter::flush()
{
    // Reset before the early return and the reading, so a change noted from now on can queue the
    // next flush.
    flushQueued = false;
    if (pending.empty())
        return;
    // The list is taken over first; rows marked during the pass land in the emptied member and
    // wait for the next one.
    const std::vector<int> rowsToRead = std::move(pending);
    pending.clear();
    // Without a filter every row is shown already: only the classes need reading.
    const bool filtering = !current.isEmpty();
    const int hiddenBefore = hiddenCount();
    bool changed = false;
    const auto readAll = [&] {
        for (const int row : rowsToRead) {
            if (row < 0 || row >= int(rows.size()))
                continue;
            // Cleared before the reading, so that a later change to the row can mark it again.
            rows[size_t(row)] &= kClassMask;
            changed |= evaluate(row, filtering);
        }
    };
    // Switching the header's updates back on repaints it: only worth it when rows are hidden
    // or shown.
    if (filtering) {
        const TableRows::RowHeaderUpdatesOff off(table);
        readAll();
    } else {
        readAll();
    }
    if (changed || hiddenCount() != hiddenBefore)
        emit countsChanged();
}

void TableFilter::markPending(int row)
{
    unsigned char &state = rows[size_t(row)];
    // The bit keeps the list free of duplicates: five cells written in one row send five signals
    // but leave one entry.
    if (state & kPending)
        return;
    state |= kPending;
    pending.push_back(row);
    queueFlush();
}

void TableFilter::markAllPending()
{
    // The list is rebuilt from nothing, since entries already in it would otherwise appear twice.
    // The class bits are kept although sorting may have put another row there: the totals still
    // sum correctly, and evaluate corrects each byte. If a ClientError and a ServerError row swap
    // places, the first reading moves one count over and the second moves one back.
    pending.clear();
    for (size_t row = 0; row < rows.size(); ++row) {
        rows[row] |= kPending;
        pending.push_back(int(row));
    }
    queueFlush();
}

void TableFilter::queueFlush()
{
    if (flushQueued)
        return;
    flushQueued = true;
    // The queued call runs after the current code returns to the event loop, so further changes
    // made until then join the same pass.
    QMetaObject::invokeMethod(this, &TableFilter::flush, Qt::QueuedConnection);
}

bool TableFilter::evaluate(int row, bool applyFilter)
{
    const QTableWidgetItem *code = table->item(row, ResultsTable::CodeColumn);
    const StatusClass now = RowFilter::statusClassOf(code ? code->text() : QString());
    unsigned char &state = rows[size_t(row)];
    const auto before = StatusClass(state & kClassMask);
    if (now != before) {
        // The byte always names the class the row is counted under, so one down and one up keeps
        // the sum equal to the number of rows.
        --statusCounts.byClass[size_t(before)];
        ++statusCounts.byClass[size_t(now)];
        // Replaces the three class bits and leaves the pending bit as it was; a class value must
        // therefore fit in 0 to 7.
        state = (state & ~kClassMask) | static_cast<unsigned char>(now);
    }
    if (applyFilter) {
        const bool hide = !current.isEmpty() && !RowFilter::rowMatches(current, rowAt(row));
        // Touches the header just for a row whose state really changes.
        if (table->isRowHidden(row) != hide)
            table->setRowHidden(row, hide);
    }
    return now != before;
}

RowFilter::Row TableFilter::rowAt(int row) const
{
    using namespace ResultsTable;
    RowFilter::Row cells;
    if (const QTableWidgetItem *item = table->item(row, UrlColumn)) {
        cells.address = item->text();
        const QVariant crawled = item->data(CrawlRole);
        // Without crawl facts the three findings keep the defaults of RowFilter::Row.
        if (crawled.isValid()) {
            const CrawlFacts facts = crawled.value<CrawlFacts>();
            cells.brokenFragment = !facts.missingFragments.isEmpty();
            cells.sitemapOrphan = facts.fromSitemap;
            cells.notInSitemap = facts.notInSitemap();
        }
        Baseline::Mark mark;
        if (TableResults::comparisonMark(table, row, &mark))
            cells.changedSinceSaved = mark != Baseline::Mark::Same;
    }
    if (const QTableWidgetItem *item = table->item(row, CodeColumn)) {
        cells.code = item->text();
        cells.page = item->data(PageRole).toBool();
        const QVariant requestUs = item->data(RequestTimeRole);
        // A row without a stored time keeps the default, so it is not taken for a request of 0
        // microseconds.
        if (requestUs.isValid())
            cells.requestUs = requestUs.toLongLong();
    }
    if (const QTableWidgetItem *item = table->item(row, RedirectColumn))
        cells.redirects = item->data(RedirectChainRole).value<RedirectChain>();
    for (int column = TitleColumn; column <= RobotsColumn; ++column) {
        const QTableWidgetItem *item = table->item(row, column);
        if (!item)
            continue;
        RowFilter::Row::Field &field = cells.field(column);
        field.text = item->text();
        // An item without a brush reads as black.
        const QColor colour = item->foreground().color();
        field.blue = colour == blue();
        // Colour and text must both fit: a page whose own title happens to read like the marker is
        // not red and stays an ordinary text.
        field.moreThanOne = colour == red() && field.text == QLatin1String(kMoreThanOne);
    }
    return cells;
}

void TableFilter::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // The size is cast before the subtraction, so an empty table gives -1 and the loop does not
    // run.
    const int last = std::min(bottomRight.row(), int(rows.size()) - 1);
    for (int row = std::max(topLeft.row(), 0); row <= last; ++row)
        markPending(row);
}

void TableFilter::rowsInserted(int first, int last)
{
    const int count = last - first + 1;
    // Waiting rows at or below the insertion move down with their cells, before the new ones are
    // marked: with two rows inserted at 3, a pending 5 becomes 7 and a pending 2 stays.
    for (int &row : pending) {
        if (row >= first)
            row += count;
    }
    const auto state = static_cast<unsigned char>(StatusClass::NotChecked);
    // New rows start as NotChecked and are counted as such, so evaluate has a valid class to move
    // them from.
    rows.insert(rows.begin() + first, size_t(count), state);
    statusCounts.byClass[size_t(StatusClass::NotChecked)] += count;
    // A new row may already hold cells, and a filter may hide it.
    for (int row = first; row <= last; ++row)
        markPending(row);
    emit countsChanged();
}

void TableFilter::rowsRemoved(int first, int last)
{
    // The counts must be lowered while the bytes still exist, so this comes before the erase.
    for (int row = first; row <= last; ++row)
        --statusCounts.byClass[rows[size_t(row)] & kClassMask];
    rows.erase(rows.begin() + first, rows.begin() + last + 1);
    const int count = last - first + 1;
    std::vector<int> kept;
    kept.reserve(pending.size());
    // Removed rows leave the list and later ones move up: after removing 3 to 4, a pending 2
    // stays, 3 is dropped and 6 becomes 4.
    for (const int row : pending) {
        if (row < first)
            kept.push_back(row);
        else if (row > last)
            kept.push_back(row - count);
    }
    pending.swap(kept);
    emit countsChanged();
}

void TableFilter::reset()
{
    const int count = model->rowCount();
    // All rows restart as NotChecked with totals to match; the flush queued below then moves each
    // to its real class.
    rows.assign(size_t(count), static_cast<unsigned char>(StatusClass::NotChecked));
    statusCounts = RowFilter::Counts();
    statusCounts.byClass[size_t(StatusClass::NotChecked)] = count;
    markAllPending();
    emit countsChanged();
}
