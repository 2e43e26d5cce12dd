// Metadata-write benchmark: the duplicate-marked writes of title, h1 and description into a
// results table of 10,000 and 100,000 rows whose texts repeat in groups, as the reply handler
// makes them (one writeMetadata per row). Prints seconds per 1,000 rows for each size, the best
// of three fresh tables (a 10,000-row pass takes only tens of milliseconds); with an index
// behind the duplicate search they should stay close (linear), not grow with the table.
#include "rows/metadata.h"
#include "results/metadatacells.h"
#include "results/resultstable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>

namespace {

double secondsPer1000(int rows, int groupSize)
{
    QTableWidget table;
    ResultsTable::setUpColumns(&table);
    table.setRowCount(rows);
    for (int row = 0; row < rows; ++row)
        table.setItem(row, ResultsTable::UrlColumn,
                      new QTableWidgetItem(QStringLiteral("http://127.0.0.1/page/%1").arg(row)));
    QElapsedTimer clock;
    clock.start();
    for (int row = 0; row < rows; ++row) {
        const int group = row / groupSize;
        PageMetadata metadata;
        metadata.titles << QStringLiteral("Title of group %1").arg(group);
        metadata.h1s << QStringLiteral("Heading %1").arg(group);
        metadata.descriptions << QStringLiteral("Description %1").arg(group % 1000);
        metadata.keywords << QStringLiteral("keywords");
        metadata.canonicals << QStringLiteral("/page/%1").arg(row);
        writeMetadata(&table, row, metadata);
    }
    return clock.nsecsElapsed() / 1e9 / (rows / 1000.0);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto best = [](int rows, int groupSize) {
        double seconds = secondsPer1000(rows, groupSize);
        for (int round = 1; round < 3; ++round)
            seconds = std::min(seconds, secondsPer1000(rows, groupSize));
        return seconds;
    };
    for (const int groupSize : {10, 1000}) {
        const double small = best(10000, groupSize);
        const double large = best(100000, groupSize);
        std::printf("titles in groups of %4d: 10,000 rows %.4f s per 1,000 rows, 100,000 rows "
                    "%.4f s per 1,000 rows (ratio %.2f)\n", groupSize, small, large, large / small);
    }
    return 0;
}
