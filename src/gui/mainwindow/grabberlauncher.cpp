/*
 * Runs the grabber dialog and turns its result into table rows. open() reads the dialog's results
 * after exec() returns and passes them to addGrabbedUrls(), which appends the rows first and then
 * writes crawl facts and answers into them by row number. The lists run in parallel: index i means
 * the same address in the URLs, the crawl's entries and its answers. Signals go out once the rows
 * are filled, and an empty list sends none.
 */
#include "mainwindow/grabberlauncher.h"

#include "grabber/grabber.h"
#include "results/resultsrows.h"
#include "results/resultstable.h"
#include "results/rowfacts.h"
#include "rows/foundon.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTableWidget>

namespace {

// The pages an address was found on (FoundOn::pagesLinking), the crawl's inventory telling
// which pages link to it.
QStringList pagesLinking(const LinkInventory *inventory, const QString &address,
                         const QString &foundOn)
{
    if (foundOn.isEmpty() || !inventory)
        return FoundOn::pagesLinking(foundOn, {}, address);
    return FoundOn::pagesLinking(foundOn, inventory->linkedFrom(address), address);
}

// Needs a valid index into crawl.entries; the caller's size check ensures it. Missing fragments
// are filled in only if the crawl checked them and an inventory exists.
CrawlFacts crawlFacts(const CrawlHandOver &crawl, int i, const QString &address)
{
    const CrawlEntry &entry = crawl.entries.at(i);
    CrawlFacts facts;
    facts.depth = entry.depth;
    facts.fromSitemap = entry.fromSitemap;
    facts.sitemapCompared = crawl.sitemapCompared;
    facts.inSitemap = entry.inSitemap;
    facts.sitePage = !entry.offSite && !entry.isResource();
    facts.offSite = entry.offSite;
    if (crawl.fragmentsChecked && crawl.inventory)
        facts.missingFragments = crawl.inventory->missingFragments(address);
    return facts;
}

} // namespace

GrabberLauncher::GrabberLauncher(Net::HttpEngine *engine, ResultsRows *rows,
                                 QStatusBar *statusBar, QObject *parent)
    : QObject(parent), engine(engine), rows(rows), statusBar(statusBar)
{
}

void GrabberLauncher::open()
{
    // Until its addresses are in, the rows keep their places.
    ++handOvers;
    // Declared before the dialog, so handingOver() stays true through exec() and the adding of
    // rows, and the count drops on every way out.
    const auto handedOver = qScopeGuard([this] { --handOvers; });
    Grabber grabber(nullptr, engine);
    grabber.setModal(true);
    grabber.exec();
    const QStringList urls = grabber.grabbedUrls;
    addGrabbedUrls(urls, grabber.grabbedFoundOn, grabber.handOver);
}

int GrabberLauncher::addGrabbedUrls(const QStringList &urls, const QStringList &foundOn)
{
    return addGrabbedUrls(urls, foundOn, CrawlHandOver());
}

int GrabberLauncher::addGrabbedUrls(const QStringList &urls, const QStringList &foundOn,
                                    const CrawlHandOver &crawl)
{
    // Taken before appending: with 40 rows present and 3 addresses, first is 40 and the new rows
    // are 40 to 42.
    const int first = rows->rowCount();
    QStringList toolTips;
    toolTips.reserve(urls.size());
    for (int i = 0; i < urls.size(); ++i)
        toolTips << FoundOn::pagesLine(pagesLinking(crawl.inventory.data(), urls.at(i),
                                                    foundOn.value(i)));
    rows->appendRows(urls, 0, toolTips);
    // Entries that don't match the addresses one to one can't be assigned to rows, so the rows
    // then stay without facts or answers.
    const bool described = crawl.entries.size() == urls.size();
    QTableWidget *table = rows->table();
    for (int i = 0; described && i < urls.size(); ++i) {
        QTableWidgetItem *url = table->item(first + i, ResultsTable::UrlColumn);
        url->setData(ResultsTable::CrawlRole,
                     QVariant::fromValue(crawlFacts(crawl, i, urls.at(i))));
        // The answers may be fewer than the addresses or hold nulls; such rows keep their facts
        // but are not marked as filled.
        if (i < crawl.answers.size() && crawl.answers.at(i)) {
            RowFacts::writeChecked(table, first + i, *crawl.answers.at(i));
            url->setData(ResultsTable::FilledRole, true);
        }
    }
    if (urls.isEmpty()) {
        statusBar->showMessage(QCoreApplication::translate("MainWindow", "Cancelled"), 3000);
    } else {
        if (crawl.inventory)
            emit crawlHandedOver(crawl.inventory);
        emit rowsHandedOver(first);
        statusBar->showMessage(QCoreApplication::translate("MainWindow", "Added from grabber ")
                                   + QString::number(urls.size())
                                   + QCoreApplication::translate("MainWindow", " url(s)"),
                               3000);
    }
    return urls.size();
}
