#pragma once

#include "jobs/checkrow.h"
#include "jobs/linkinventory.h"
#include "net/httpengine.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVector>
#include <Qt>

class QTableWidget;

// What the window keeps of a row beside its twelve cells, for the details pane and the
// filter's findings: data of the URL item (so it moves and goes with the row), never a column,
// so the exports stay as they are.
namespace ResultsTable {

// On the URL item: CrawlFacts, set when the Site Grabber hands the row over.
const int CrawlRole = Qt::UserRole + 40;
// On the URL item: CheckFacts, set whenever the row's answer is written.
const int CheckRole = Qt::UserRole + 41;
// On the URL item: true while the row holds the crawl's answer; START passes it by.
const int FilledRole = Qt::UserRole + 42;

} // namespace ResultsTable

// What the crawl knew of a row's address.
struct CrawlFacts
{
    int depth = 0;                  // steps from the start page
    bool fromSitemap = false;       // listed from the sitemap: no crawled page links to it
    bool sitemapCompared = false;   // the crawl compared its pages with the sitemap
    bool inSitemap = false;         // ... and the sitemap names this one
    bool sitePage = true;           // a page of the site (not a resource, not off the site)
    bool offSite = false;           // a link leaving the site: its host is none the user gave
    // Links on this page to a #fragment their target page lacks (with "Check #fragments").
    QVector<LinkInventory::MissingFragment> missingFragments;

    // A crawled page of the site that the sitemap does not name.
    bool notInSitemap() const { return sitemapCompared && sitePage && !inSitemap; }
};

// What the row's answer said that no column shows.
struct CheckFacts
{
    bool complete = false;
    QByteArray contentType;
    QByteArray xRobotsTag;
    int titleLength = -1;           // -1: no fields read
    int descriptionLength = -1;
    int wordCount = -1;
    QString reason;                 // why no whole answer arrived
    Net::Timings timings;
    QString h1Text;                 // the first h1's whole text, simplified; null without one

    static CheckFacts of(const CheckedRow &row);
};

Q_DECLARE_METATYPE(CrawlFacts)
Q_DECLARE_METATYPE(CheckFacts)

namespace RowFacts {

// GUI thread: the facts kept on the URL item of `row`; defaults when none (or no item).
CrawlFacts crawlFacts(const QTableWidget *table, int row);
bool hasCrawlFacts(const QTableWidget *table, int row);
CheckFacts checkFacts(const QTableWidget *table, int row);
bool hasCheckFacts(const QTableWidget *table, int row);
bool isFilled(const QTableWidget *table, int row);

// GUI thread: writes the check's answer into the row: columns 1 to 5, the page fields with
// their marking, and its facts. The row is no longer one the crawl filled, nor marked by a
// comparison with saved results.
void writeChecked(QTableWidget *table, int row, const CheckedRow &checked);

} // namespace RowFacts
