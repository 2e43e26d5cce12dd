/*
 * Works out a run's report in one pass over its rows, followed by steps that need all of them.
 * Duplicate flags are made first, since the tally and the duplicate groups both read them by row
 * index. The loop then sorts each row into the sections it belongs to, and a row can land in
 * several. Broken targets, depths and the slowest times gather in local containers and reach the
 * report only after the loop, when their totals and order are settled. Lists go through Cut, so
 * entries past a limit are still counted.
 */
#include "rows/runreport.h"

#include "formats/jsonl.h"
#include "rows/duplicateflags.h"
#include "rows/resultcolumns.h"
#include "rows/rowfilter.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>

namespace {

using namespace ResultsTable;

const int kDeepest = 30;            // crawl depths from here on share one bar

QString msText(qint64 ms)
{
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    if (ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    // Whole tenths get one decimal and other values three: 1500 gives "1.5 s", 1250 gives "1.250
    // s".
    return QStringLiteral("%1 s").arg(double(ms) / 1000, 0, 'f', ms % 100 == 0 ? 1 : 3);
}

// The response-time bars: fixed edges and the slow threshold, each bar holding the times
// above the edge before it up to its own.
std::vector<qint64> timeEdges(int slowMs)
{
    std::vector<qint64> edges{100, 300, 1000, 3000};
    // A threshold that is already an edge adds nothing, since a second equal edge would make a bar
    // no time can reach. 1500 gives 100, 300, 1000, 1500, 3000; zero or less keeps the fixed four.
    if (slowMs > 0 && std::find(edges.begin(), edges.end(), slowMs) == edges.end()) {
        edges.push_back(slowMs);
        std::sort(edges.begin(), edges.end());
    }
    return edges;
}

std::vector<RunReport::Bar> timeBars(const std::vector<qint64> &edges, int slowMs)
{
    std::vector<RunReport::Bar> bars;
    for (size_t i = 0; i <= edges.size(); ++i) {
        RunReport::Bar bar;
        if (i == 0)
            bar.label = QStringLiteral("up to ") + msText(edges[i]);
        else if (i == edges.size())
            bar.label = QStringLiteral("over ") + msText(edges[i - 1]);
        else
            bar.label = msText(edges[i - 1]) + QStringLiteral(" to ") + msText(edges[i]);
        // A bar is slow when its lower edge has reached the threshold: at 1000 these are "1 s to 3
        // s" and "over 3 s". Having the threshold among the edges keeps a bar from straddling it.
        const bool slow = i > 0 && edges[i - 1] >= slowMs;
        bar.kind = slow ? QStringLiteral("slow") : QStringLiteral("time");
        bars.push_back(bar);
    }
    return bars;
}

size_t timeBar(const std::vector<qint64> &edges, qint64 ms)
{
    // The first edge not below ms is the bar's upper edge, so 300 falls in "100 ms to 300 ms" and
    // 301 in the next. Past the last edge the index is edges.size(), the open-ended bar that
    // timeBars puts last.
    return size_t(std::lower_bound(edges.begin(), edges.end(), ms) - edges.begin());
}

// The groups of one column's duplicates, the largest first (then by first appearance).
void collectGroups(const std::vector<ResultRow> &rows, const std::vector<DuplicateFlags> &flags,
                   int column, bool DuplicateFlags::*flag, RunReport::Cut<RunReport::Group> *out)
{
    std::vector<RunReport::Group> groups;
    QHash<QString, size_t> byText;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!(flags[i].*flag))
            continue;
        const QString &text = rows[i].cells.text(column);
        auto found = byText.constFind(text);
        if (found == byText.constEnd()) {
            found = byText.insert(text, groups.size());
            groups.push_back(RunReport::Group{text, {}});
        }
        groups[found.value()].addresses.add(rows[i].cells.text(UrlColumn),
                                            RunReport::kPagesLimit);
    }
    // total() includes addresses cut from the group, so groups rank by all their rows. Sorting
    // before they are added also makes the list limit drop the smallest ones.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const RunReport::Group &a, const RunReport::Group &b) {
                         return a.addresses.total() > b.addresses.total();
                     });
    for (RunReport::Group &group : groups)
        out->add(std::move(group));
}

RunReport::Redirect redirectOf(const ResultRow &row)
{
    RunReport::Redirect redirect;
    redirect.address = row.cells.text(UrlColumn);
    // A followed chain supplies each hop and the ending. Otherwise the row's own cells give a
    // single hop and followed stays false, leaving the final address and status at their defaults.
    if (row.followedRedirects && !row.redirects.isEmpty()) {
        const RedirectChain &chain = row.redirects;
        for (const RedirectChain::Hop &hop : chain.hops)
            redirect.hops.push_back({hop.status, hop.from, hop.target});
        redirect.followed = true;
        redirect.finalUrl = chain.finalUrl;
        redirect.finalStatus = chain.finalStatus;
        switch (chain.end) {
        case RedirectChain::End::Answer:
            break;
        case RedirectChain::End::NoAnswer:
            redirect.ending = chain.finalError.isEmpty() ? QStringLiteral("no complete answer")
                                                         : chain.finalError;
            break;
        case RedirectChain::End::Loop:
            redirect.ending = QStringLiteral("a loop: back to an address asked for already");
            break;
        case RedirectChain::End::TooManyHops:
            redirect.ending = QStringLiteral("more than %1 redirects")
                                  .arg(RedirectChain::kMaxHops);
            break;
        }
        return redirect;
    }
    const QString location = row.cells.text(RedirectColumn);
    redirect.hops.push_back({row.cells.text(CodeColumn).toInt(), redirect.address,
                             Redirects::target(redirect.address, location.toUtf8())});
    return redirect;
}

void addCompared(RunReport *report, const ResultRow &row)
{
    const RunReport::Compared entry{row.cells.text(UrlColumn), row.cells.text(CodeColumn)};
    if (row.baseline == QLatin1String("new")) {
        ++report->newRows;
        report->newList.add(entry);
    } else if (row.baseline == QLatin1String("fixed")) {
        ++report->fixedRows;
        report->fixedList.add(entry);
    } else if (row.baseline == QLatin1String("changed")) {
        ++report->changedRows;
        report->changedList.add(entry);
    } else if (row.baseline == QLatin1String("same")) {
        ++report->sameRows;
    } else {
        // An unknown mark leaves before compared is set, so it cannot make the report claim a
        // comparison.
        return;
    }
    report->compared = true;
}

} // namespace

bool RunReport::pageRead(const ResultRow &row)
{
    // Length 0 counts as read too: such a page has an empty title and belongs among the missing
    // ones.
    if (row.titleLength >= 0)
        return true;
    // A row that tells its Content-Type was written by a check: the length would be known.
    if (!row.contentType.isEmpty() || row.cells.text(CodeColumn) != QLatin1String("200"))
        return false;
    // With no length and no type to go by, one present page cell is the evidence of a read page. A
    // 200 without any is taken as unread, or a reopened row for an image, say, would count as
    // missing its title.
    for (int column = TitleColumn; column < ColumnCount; ++column) {
        if (row.cells.has(column))
            return true;
    }
    return false;
}

qint64 RunReport::timeMs(const ResultRow &row)
{
    const RowCells::Cell &cell = row.cells.cell(TimeColumn);
    if (cell.present) {
        bool ok = false;
        const qint64 ms = cell.text.toLongLong(&ok);
        return ok ? ms : -1;
    }
    return row.checked ? 0 : -1;    // answered within the millisecond: no cell
}

RunReport RunReport::of(const std::vector<ResultRow> &rows, const RunFacts &run)
{
    RunReport report;
    report.run = run;
    const std::vector<DuplicateFlags> flags = duplicateFlags(rows);
    report.counts = tally(rows, flags);
    const Tally &counts = report.counts;
    // Each row is in exactly one of these bars, so their counts add up to the number of rows;
    // unchecked rows are what the tally's checked count leaves over.
    report.classes = {
        {QStringLiteral("2xx"), counts.ok, QStringLiteral("2xx")},
        {QStringLiteral("3xx"), counts.redirects, QStringLiteral("3xx")},
        {QStringLiteral("4xx"), counts.clientErrors, QStringLiteral("4xx")},
        {QStringLiteral("5xx"), counts.serverErrors, QStringLiteral("5xx")},
        {QString::fromLatin1(kError), counts.errors, QStringLiteral("error")},
        {QStringLiteral("other"), counts.other, QStringLiteral("other")},
        {QStringLiteral("not checked"), counts.rows - counts.checked,
         QStringLiteral("unchecked")},
    };

    const std::vector<qint64> edges = timeEdges(run.slowMs);
    report.times = timeBars(edges, run.slowMs);
    std::map<int, int> depthCounts;
    std::vector<Broken> broken;
    QHash<QString, size_t> brokenByTarget;
    std::vector<QSet<QString>> brokenPages;
    std::vector<Timed> timedRows;

    for (size_t i = 0; i < rows.size(); ++i) {
        const ResultRow &row = rows[i];
        const RowCells &cells = row.cells;
        const QString &address = cells.text(UrlColumn);
        const QString type = statusClass(cells);

        // Times of answers: an ERROR's time tells how long it took to give up.
        const qint64 ms = timeMs(row);
        if (ms >= 0 && !type.isEmpty() && type != QLatin1String("error")) {
            ++report.timed;
            ++report.times[timeBar(edges, ms)].count;
            timedRows.push_back({address, ms, cells.text(CodeColumn)});
        }
        if (isSlow(row, run.slowMs))
            ++report.slowRequests;
        // A negative depth is left out; depth 35 is counted under 30, the shared last bar.
        if (run.crawled && row.depth >= 0)
            ++depthCounts[std::min(row.depth, kDeepest)];

        if (isBrokenClass(type)) {
            // Rows with the same address share one entry, whose status and reason come from the
            // first of them. broken and brokenPages grow together, so one index serves both.
            auto found = brokenByTarget.constFind(address);
            if (found == brokenByTarget.constEnd()) {
                found = brokenByTarget.insert(address, broken.size());
                Broken entry;
                entry.target = address;
                entry.status = cells.text(CodeColumn);
                if (type == QLatin1String("error"))
                    entry.reason = cells.cell(CodeColumn).toolTip.isEmpty()
                                           ? QStringLiteral("no complete answer")
                                           : cells.cell(CodeColumn).toolTip;
                broken.push_back(entry);
                brokenPages.emplace_back();
            }
            // References are taken only after both vectors have grown, as growing may move the
            // elements.
            Broken &entry = broken[found.value()];
            QSet<QString> &pages = brokenPages[found.value()];
            ++entry.rows;
            const QStringList linking = row.linkedFrom.isEmpty() && !row.foundOn.isEmpty()
                                                ? QStringList{row.foundOn}
                                                : row.linkedFrom;
            for (const QString &page : linking) {
                // The set also remembers pages that the cut list no longer shows; without it a
                // repeated page past the tenth would be counted again.
                if (!pages.contains(page)) {
                    pages.insert(page);
                    entry.linkedFrom.add(page, kPagesLimit);
                }
            }
        }

        const bool followed = row.followedRedirects && !row.redirects.isEmpty();
        // A 3xx that was not followed needs a Redirect cell, as redirectOf has no other target for
        // its hop.
        if (followed || (type == QLatin1String("3xx") && !cells.text(RedirectColumn).isEmpty()))
            report.redirects.add(redirectOf(row));

        if (pageRead(row)) {
            if (cells.text(TitleColumn).isEmpty())
                report.missingTitles.add(address);
            if (cells.text(H1Column).isEmpty())
                report.missingH1s.add(address);
            if (cells.text(DescriptionColumn).isEmpty())
                report.missingDescriptions.add(address);
        }

        // One entry per row however many columns are marked, which keeps this list's total equal
        // to the tally's moreThanOne.
        MoreThanOne marked{address, {}};
        for (int column = TitleColumn; column < ColumnCount; ++column) {
            if (cells.cell(column).moreThanOne)
                marked.columns << QString::fromLatin1(headerLabels[column]);
        }
        if (!marked.columns.isEmpty())
            report.moreThanOne.add(marked);

        const RowCells::Cell &robots = cells.cell(RobotsColumn);
        // A cell marked as more than one is not searched. Either source alone lists the row, and
        // the entry quotes only a source that says noindex.
        const bool metaNoindex = robots.present && !robots.moreThanOne
                                 && robots.text.contains(QLatin1String("noindex"),
                                                         Qt::CaseInsensitive);
        const bool headerNoindex = row.xRobotsTag.toLower().contains("noindex");
        if (metaNoindex || headerNoindex)
            report.noindex.add({address, metaNoindex ? robots.text : QString(),
                                headerNoindex ? QString::fromLatin1(row.xRobotsTag) : QString()});

        const RowCells::Cell &canonical = cells.cell(CanonicalColumn);
        // An empty canonical is never the page's own address, so isOwnAddress alone would not keep
        // it out of the list; canBeDuplicate is asked first.
        if (canBeDuplicate(canonical) && !RowFilter::isOwnAddress(canonical.text, address))
            report.foreignCanonicals.add({address, canonical.text});

        if (!row.baseline.isEmpty())
            addCompared(&report, row);
    }

    // Added only now because rows and linkedFrom kept growing during the loop, and an entry
    // already cut could not be updated.
    for (Broken &entry : broken)
        report.broken.add(std::move(entry));
    collectGroups(rows, flags, TitleColumn, &DuplicateFlags::title, &report.duplicateTitles);
    collectGroups(rows, flags, H1Column, &DuplicateFlags::h1, &report.duplicateH1s);
    collectGroups(rows, flags, DescriptionColumn, &DuplicateFlags::description,
                  &report.duplicateDescriptions);

    for (const auto &depth : depthCounts) {
        const QString label = depth.first == kDeepest
                                      ? QStringLiteral("%1 and deeper").arg(kDeepest)
                                      : QString::number(depth.first);
        report.depths.push_back({label, depth.second, QStringLiteral("depth")});
    }

    // The minimum keeps the middle iterator inside the vector when fewer rows than the limit were
    // timed. Only this front part gets sorted, so the resize below drops the rest; equal times
    // come in no fixed order.
    const size_t slowest = std::min(timedRows.size(), size_t(kSlowestLimit));
    std::partial_sort(timedRows.begin(), timedRows.begin() + slowest, timedRows.end(),
                      [](const Timed &a, const Timed &b) { return a.ms > b.ms; });
    timedRows.resize(slowest);
    report.slowest = std::move(timedRows);
    return report;
}
