#pragma once

#include "jobs/crawloptions.h"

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
};

// The crawl's options from the command line: its --exclude patterns anchored, so that each must
// match a whole address; page order; --concurrency pages at a time.
CrawlOptions crawlOptions(const Options &options);

std::vector<CrawledPage> crawledPages(const CrawlJob &job);
// The entries robots.txt disallowed, in list order: listed, never requested.
QStringList disallowedPages(const CrawlJob &job);

} // namespace Cli
