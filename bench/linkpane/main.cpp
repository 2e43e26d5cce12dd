// Link pane benchmark: a 100,000-row table handed over by a crawl of a generated site of
// 100,000 pages with 50 links each (the home page, 9 section pages and 40 other pages), every
// row answered 200. Prints how long selecting a row takes until the pane under the table is
// filled (inlinks, outlinks with their targets' codes, details): the median and the longest
// of 50 ordinary pages, of the home page (linked from every page; the pane shows its first
// 1,000 inlinks), and of a section page; and how long the hand-over itself took.
#include "grabber/crawlhandover.h"
#include "mainwindow/mainwindow.h"
#include "results/resultstable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int kPages = 100000;
const int kSections = 9;
const int kOtherLinks = 40;

QString pageAddress(int i)
{
    if (i == 0)
        return QStringLiteral("http://127.0.0.1/");
    if (i <= kSections)
        return QStringLiteral("http://127.0.0.1/section/%1").arg(i);
    return QStringLiteral("http://127.0.0.1/page/%1").arg(i);
}

double selectMs(QTableWidget *table, int row)
{
    // From another row, so that the current row really changes.
    table->setCurrentCell(row == 1 ? 2 : 1, 0);
    QElapsedTimer clock;
    clock.start();
    table->setCurrentCell(row, 0);
    return clock.nsecsElapsed() / 1e6;
}

void report(const char *what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%-34s median %6.2f ms, longest %6.2f ms (%zu selections)\n", what,
                times[times.size() / 2], times.back(), times.size());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    auto inventory = QSharedPointer<LinkInventory>::create();
    QStringList urls;
    QStringList foundOn;
    CrawlHandOver crawl;
    for (int i = 0; i < kPages; ++i) {
        QVector<PageLink> links;
        const auto add = [&links](int target, const QString &text) {
            PageLink link;
            link.target = pageAddress(target);
            link.text = text;
            link.onSite = true;
            links << link;
        };
        add(0, QStringLiteral("Home"));
        for (int s = 1; s <= kSections; ++s)
            add(s, QStringLiteral("Section %1").arg(s));
        for (int j = 0; j < kOtherLinks; ++j)
            add(int((qint64(i) * 7919 + j * 104729 + 11) % kPages), QStringLiteral("Read more"));
        inventory->addPage(pageAddress(i), links);
        urls << pageAddress(i);
        foundOn << (i == 0 ? QString() : pageAddress(0));
        crawl.entries << CrawlEntry{pageAddress(i), foundOn.last(), i == 0 ? 0 : 1};
    }
    crawl.inventory = inventory;
    std::printf("inventory: %d pages, %d edges, %.0f bytes an edge\n", inventory->addressCount(),
                inventory->edgeCount(), double(inventory->bytesUsed()) / inventory->edgeCount());

    MainWindow window;
    window.show();
    QElapsedTimer handOver;
    handOver.start();
    window.addGrabbedUrls(urls, foundOn, crawl);
    std::printf("hand-over of %d rows: %.2f s\n", kPages, handOver.nsecsElapsed() / 1e9);
    auto *table = window.findChild<QTableWidget *>("tableWidget");
    for (int row = 0; row < kPages; ++row)
        table->setItem(row, ResultsTable::CodeColumn, new QTableWidgetItem(QStringLiteral("200")));
    QCoreApplication::processEvents();

    std::vector<double> ordinary;
    for (int k = 0; k < 50; ++k)
        ordinary.push_back(selectMs(table, kSections + 1 + (k * 1999) % (kPages - kSections - 1)));
    report("an ordinary page (50 out, ~40 in):", ordinary);
    std::vector<double> home;
    for (int k = 0; k < 5; ++k)
        home.push_back(selectMs(table, 0));
    report("the home page (100,000 in):", home);
    std::vector<double> section;
    for (int k = 0; k < 5; ++k)
        section.push_back(selectMs(table, 1 + k));
    report("a section page (100,000 in):", section);
    std::vector<double> last;
    for (int k = 0; k < 5; ++k)
        last.push_back(selectMs(table, kPages - 1 - k));
    report("a page at the table's end:", last);
    return 0;
}
