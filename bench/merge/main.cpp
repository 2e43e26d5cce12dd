// Writes the parts `brindlewick-cli check --shard K/N LIST --format jsonl` would write for a
// generated list of ROWS pages of a shop, so that bench/merge/run can time their merge. The
// lines are made by the command line's own jsonl writer from rows as a check leaves them:
// status 200 pages with every field (one in twenty with a title another page has too), a few
// 404s, redirects and errors.
//   bench_merge_parts DIR [ROWS] [PARTS]      default: 1000000 4

#include "cli/shard.h"
#include "formats/jsonl.h"
#include "rows/resultcolumns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Generates result rows one at a time and deals them out to numbered part files, so the whole list
// is not held in memory. pageRow() makes up a row from its number and a shared random generator,
// main() gives it its place in the list, and the shard function picks the file from the row's
// address. One generator with a fixed seed feeds every draw, so the same arguments give the same
// rows. Adding, removing or reordering a draw changes the rows that follow it.
const char *const kWords[] = {"garden", "kitchen", "steel", "oak", "linen", "classic", "modern",
                              "compact", "deluxe", "travel", "outdoor", "family", "premium",
                              "vintage", "cotton", "ceramic"};

// Words are drawn with repetition, so one may occur twice in a result. Each word takes one draw
// from the shared generator.
QString words(QRandomGenerator &random, int count)
{
    QStringList chosen;
    for (int i = 0; i < count; ++i)
        chosen << QLatin1String(kWords[random.bounded(int(std::size(kWords)))]);
    return chosen.join(QLatin1Char(' '));
}

// Fills the row in stages and returns as soon as its kind needs no more: an error has no content
// type or encoding, a redirect or a 404 has those but no metadata, and a 200 page goes through to
// the end. The row number in the address keeps addresses distinct even when the slug words repeat.
ResultRow pageRow(int i, QRandomGenerator &random)
{
    const QString slug = words(random, 3).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString address = QStringLiteral("https://www.example-shop.com/category-%1/product-%2-%3.html")
                                .arg(i % 97)
                                .arg(i)
                                .arg(slug);
    ResultRow row{RowCells(address), true, {}, QString()};
    const qint64 totalUs = 20000 + random.bounded(900000);
    row.timings = {1000, 2000, 0, totalUs / 2, totalUs};
    // Whole milliseconds plus 3, so the cell is a little above the timings: a total of 500,000 µs
    // shows as 503.
    row.cells.set(ResultsTable::TimeColumn, QString::number(totalUs / 1000 + 3));
    // One draw out of 1,000 decides the kind: 0 and 1 are errors, 2 to 11 redirects, 12 to 21 are
    // 404s and the other 978 are normal pages. A million rows thus hold about 2,000 errors and
    // 10,000 each of redirects and 404s.
    const int kind = random.bounded(1000);
    if (kind < 2) {
        row.cells.set(ResultsTable::CodeColumn, QLatin1String(ResultsTable::kError),
                      QStringLiteral("connection refused"));
        // Takes back the timings set above, while the time cell keeps its value.
        row.timings = {};
        return row;
    }
    row.contentType = "text/html; charset=utf-8";
    row.cells.set(ResultsTable::EncodingColumn, QStringLiteral("UTF-8"));
    if (kind < 12) {
        row.cells.set(ResultsTable::SizeColumn, QStringLiteral("162"));
        row.cells.set(ResultsTable::CodeColumn, QStringLiteral("301"));
        row.cells.set(ResultsTable::RedirectColumn, address + QStringLiteral("?v=2"));
        return row;
    }
    if (kind < 22) {
        row.cells.set(ResultsTable::SizeColumn, QStringLiteral("4120"));
        row.cells.set(ResultsTable::CodeColumn, QStringLiteral("404"));
        return row;
    }
    row.cells.set(ResultsTable::SizeColumn, QString::number(8000 + random.bounded(120000)));
    row.cells.set(ResultsTable::CodeColumn, QStringLiteral("200"));
    PageMetadata metadata;
    // The three extra words belong to the second branch alone, so a "Gift card" row uses fewer
    // draws. The other names carry the row number and so are distinct.
    const QString name = random.bounded(20) == 0 ? QStringLiteral("Gift card")
                                                 : QStringLiteral("Product %1 ").arg(i)
                                                       + words(random, 3);
    metadata.titles << name + QStringLiteral(" | Example Shop");
    metadata.h1s << name;
    metadata.descriptions << QStringLiteral("Buy the ") + name
                                 + QStringLiteral(" online: free delivery from 50 EUR, 30 days "
                                                  "to return it, and a two-year warranty on ")
                                 + words(random, 4) + QLatin1Char('.');
    if (random.bounded(4) == 0)
        metadata.keywords << words(random, 5).replace(QLatin1Char(' '), QStringLiteral(", "));
    metadata.canonicals << address;
    if (random.bounded(3) == 0)
        metadata.robots << QStringLiteral("index, follow");
    row.cells.setMetadata(metadata);
    row.h1Text = name;
    // Lengths come from the full texts, suffix included: "Gift card | Example Shop" counts 24.
    row.titleLength = metadata.titles.first().size();
    row.descriptionLength = metadata.descriptions.first().size();
    row.wordCount = 300 + random.bounded(1500);
    return row;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: bench_merge_parts DIR [ROWS] [PARTS]\n", stderr);
        return 2;
    }
    const QDir dir(arguments.at(1));
    const int rows = arguments.size() > 2 ? arguments.at(2).toInt() : 1000000;
    const int parts = arguments.size() > 3 ? arguments.at(3).toInt() : 4;
    // QFile can be neither copied nor moved, so the vector holds pointers to the files.
    std::vector<std::unique_ptr<QFile>> files;
    // Parts are numbered from 1, like the shards K/N, so part-1 sits at index 0 of the vector.
    for (int k = 1; k <= parts; ++k) {
        files.push_back(std::make_unique<QFile>(dir.filePath(QStringLiteral("part-%1.jsonl").arg(k))));
        // Truncating drops the lines of an earlier run in the same directory.
        if (!files.back()->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(files.back()->fileName()));
            return 1;
        }
    }
    QRandomGenerator random(20261231);
    const DuplicateFlags none;
    for (int i = 0; i < rows; ++i) {
        ResultRow row = pageRow(i, random);
        // The position in the whole list, not in the part, so the indexes inside one part have
        // gaps where rows went to other parts.
        row.index = i;
        // Depends on the address and the number of parts, not on the order of rows. The result is
        // used as a number from 1 to parts.
        const int k = Cli::shardOf(row.cells.text(ResultsTable::UrlColumn), parts);
        // The flags a part writes are its own; merge recomputes them over the whole.
        files[size_t(k - 1)]->write(jsonLine(row, none, false).toUtf8() + '\n');
    }
    qint64 bytes = 0;
    for (const auto &file : files) {
        bytes += file->size();
        file->close();
    }
    std::printf("parts %d rows %d bytes %lld\n", parts, rows, static_cast<long long>(bytes));
    return 0;
}
