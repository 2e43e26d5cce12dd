// HTML report benchmark: a crawl's worth of result rows with realistic cells (mostly pages
// with their fields, some redirects, broken links with the pages linking to them, duplicated
// titles and descriptions, missing fields, noindex and foreign canonicals, times spread from
// milliseconds to seconds) written as the report. Prints the time to write it, its size and
// the memory writing it held above what the rows take; writes the file to the path given, for
// the script to open in headless Chromium.
#include "formats/htmlreport.h"
#include "lib/benchprocess.h"
#include "rows/resultcolumns.h"
#include "rows/runreport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace ResultsTable;

// Builds a repeatable set of rows in memory, then times turning them into an HTML report and
// measures the memory this takes. makeRows() mixes two sources of variety: a seeded generator
// picks the kind of answer, times and sizes, while remainders of the row number decide which texts
// are shared, missing or unusual. main() builds the rows before any measurement, so they count as
// the baseline and not as the report's cost. It then runs three rounds of the full report and
// three of the counting step alone, keeps the best times and the largest memory figure, and writes
// the last HTML out if a path was given.
std::vector<ResultRow> makeRows(int count)
{
    QRandomGenerator random(20261231);
    std::vector<ResultRow> rows;
    rows.reserve(size_t(count));
    const QString site = QStringLiteral("http://127.0.0.1:8080");
    for (int i = 0; i < count; ++i) {
        const QString address = site + QStringLiteral("/section-%1/page-%2.html")
                                           .arg(i % 97).arg(i);
        ResultRow row;
        row.cells = RowCells(address);
        row.depth = i == 0 ? 0 : 1 + int(random.bounded(6));
        row.foundOn = site + QStringLiteral("/section-%1/").arg(i % 97);
        // Out of 100: 0 to 89 are pages with status 200, 90 to 93 redirects, 94 to 96 are 404s, 97
        // is a 500, 98 an error and 99 a row left unchecked. The time below uses the same draw, so
        // the pages from 80 to 89 and every redirect, broken link and error fall in the slow range
        // of 300 to 4,299 ms.
        const int kind = int(random.bounded(100));
        // Such a row keeps its address, depth and referring page, but checked stays unset and no
        // result cell is filled.
        if (kind == 99) {                       // not checked (a stopped run)
            rows.push_back(row);
            continue;
        }
        row.checked = true;
        // Most answers are quick; a tail of slow ones.
        const int ms = kind < 80 ? 20 + int(random.bounded(280))
                                 : 300 + int(random.bounded(4000));
        row.cells.set(TimeColumn, QString::number(ms));
        // Nine tenths of the time cell, in microseconds: 200 ms gives 180,000.
        row.timings.totalUs = qint64(ms) * 900;
        if (kind < 90) {
            row.cells.set(SizeColumn, QString::number(8000 + random.bounded(40000)));
            row.cells.set(EncodingColumn, QStringLiteral("UTF-8"));
            row.cells.set(CodeColumn, QStringLiteral("200"));
            row.contentType = "text/html; charset=utf-8";
            // Every twentieth row takes one of 20 shared titles, as i % 400 can then be 0, 20 and
            // so on up to 380. Rows 20 and 420 both get "Shared title 20" if they are pages of
            // this kind.
            const QString title = i % 20 == 0
                                          ? QStringLiteral("Shared title %1").arg(i % 400)
                                          : QStringLiteral("Page %1 of section %2 - Example "
                                                           "Shop").arg(i).arg(i % 97);
            if (i % 53 == 0)
                row.cells.setMoreThanOne(TitleColumn);
            else
                row.cells.set(TitleColumn, title);
            if (i % 31 != 0)
                row.cells.set(H1Column, QStringLiteral("Heading of page %1").arg(i));
            // Every seventeenth row has no description. Among the others, multiples of 9 share a
            // text by i % 50, so rows 18 and 468 both name group 18.
            if (i % 17 != 0)
                row.cells.set(DescriptionColumn,
                              i % 9 == 0 ? QStringLiteral("The description every page in group "
                                                          "%1 shares").arg(i % 50)
                                         : QStringLiteral("What page %1 is about, in a "
                                                          "sentence or two.").arg(i));
            row.cells.set(KeywordsColumn, QStringLiteral("shop, example, page"));
            row.cells.set(CanonicalColumn, i % 41 == 0 ? site + QStringLiteral("/canonical/%1")
                                                                    .arg(i)
                                                       : address);
            if (i % 47 == 0)
                row.cells.set(RobotsColumn, QStringLiteral("noindex, follow"));
            // Read back from the cell, so it has to come after the title is set.
            row.titleLength = row.cells.text(TitleColumn).size();
            row.wordCount = 300 + int(random.bounded(900));
        } else if (kind < 94) {
            row.cells.set(CodeColumn, QStringLiteral("301"));
            row.cells.set(RedirectColumn, QStringLiteral("/moved/%1").arg(i));
        } else if (kind < 97) {
            row.cells.set(CodeColumn, QStringLiteral("404"));
            // Gives 1 to 14 linking pages: row 30 has 30 % 14 + 1 = 3, which are page-30, page-31
            // and page-32 in sections 0 to 2.
            for (int page = 0; page < 1 + i % 14; ++page)
                row.linkedFrom << site + QStringLiteral("/section-%1/page-%2.html")
                                             .arg(page).arg(i + page);
        } else if (kind < 98) {
            row.cells.set(CodeColumn, QStringLiteral("500"));
        } else {
            row.cells.set(CodeColumn, QString::fromLatin1(kError),
                          QStringLiteral("timed out after 30 s without data"));
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int count = arguments.value(1, QStringLiteral("100000")).toInt();
    const QString output = arguments.value(2);
    const std::vector<ResultRow> rows = makeRows(count);

    RunFacts run;
    run.subject = QStringLiteral("http://127.0.0.1:8080/");
    run.finished = QDateTime::currentDateTimeUtc();
    run.elapsedMs = 123456;
    run.crawled = true;

    QByteArray html;
    double best = 1e9;
    qint64 heldKb = 0;
    for (int round = 0; round < 3; ++round) {
        // Drops the previous round's HTML and its buffer. Left in place, it would count in the
        // baseline below and make the memory held look smaller.
        html.clear();
        html.squeeze();
        // Brings the peak down to the present size, so that VmHWM afterwards shows the peak of
        // this round and not one reached earlier, such as while the rows were built.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        // QFile buffers the write, so closing is what makes sure it has reached the kernel before
        // the sizes are read.
        clear.close();
        // Includes the rows, which are thereby left out of the difference: 300,000 kB here and a
        // peak of 350,000 kB count as 50,000 kB held. That figure includes the finished HTML.
        const qint64 before = BenchProcess::statusKb("VmRSS");
        QElapsedTimer clock;
        clock.start();
        html = htmlReport(rows, run);
        best = std::min(best, clock.nsecsElapsed() / 1e9);
        // The largest of the rounds is kept here, whereas for time it is the smallest.
        heldKb = std::max(heldKb, BenchProcess::statusKb("VmHWM") - before);
    }
    // What of that is the counting over the rows, before any HTML.
    double counting = 1e9;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer clock;
        clock.start();
        // Timed on its own over the same rows and run facts, so its share can be set against the
        // full time above.
        const RunReport report = RunReport::of(rows, run);
        counting = std::min(counting, clock.nsecsElapsed() / 1e9);
    }
    std::printf("rows %d: written in %.3f s (best of 3; %.3f s of it RunReport::of), %.2f MB "
                "of HTML, %lld kB held above the rows while writing, peak RSS %lld kB\n",
                count, best, counting, html.size() / 1e6, static_cast<long long>(heldKb),
                static_cast<long long>(BenchProcess::statusKb("VmHWM")));
    if (!output.isEmpty()) {
        QFile file(output);
        // A write that takes fewer bytes than the report has counts as a failure, just like a file
        // that can't be opened.
        if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
            return 1;
        }
    }
    return 0;
}
