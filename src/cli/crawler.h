#pragma once

#include "jobs/checkrow.h"
#include "jobs/crawloptions.h"
#include "jobs/linkinventory.h"

#include <QString>
#include <QStringList>

#include <vector>

class CrawlJob;

namespace Cli {

struct Options;

// What the command line takes from a crawl: the pages requested, in list order (the job lists
// in page order here, so the list is the same whatever the timing), each with the page it was
// first found on; entries robots.txt disallowed are left out and reported apart.
struct CrawledPage
{
    QString address;                // the entry text
    QString foundOn;                // empty for the start page
    QStringList linkedFrom;         // every page linking to it, in the order first found
    int depth = 0;                  // steps from the start page
    int inlinks = 0;                // links to it on the pages read
    bool fromSitemap = false;       // listed from the sitemap only (--sitemap-compare)
    bool inSitemap = false;
    bool answered = false;          // the crawl's GET answered it: `answer` is its row
    CheckedRow answer;
    QVector<LinkInventory::MissingFragment> missingFragments;   // with --check-fragments
};

// The crawl's options from the command line: its --exclude patterns anchored, so that each must
// match a whole address; page order; --concurrency pages at a time; every GET's answer kept,
// so that the pages the crawl fetched need no second request to be checked.
CrawlOptions crawlOptions(const Options &options);

// Off-site entries (--external) are among them: listed, never requested by the crawl.
std::vector<CrawledPage> crawledPages(const CrawlJob &job);
// The entries robots.txt disallowed, in list order: listed, never requested.
QStringList disallowedPages(const CrawlJob &job);

} // namespace Cli
