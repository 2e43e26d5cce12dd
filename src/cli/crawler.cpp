#include "cli/crawler.h"

#include "cli/options.h"
#include "jobs/crawljob.h"

namespace Cli {

CrawlOptions crawlOptions(const Options &options)
{
    CrawlOptions crawl;
    crawl.places = options.concurrency;
    crawl.maxPages = options.maxPages;
    crawl.userAgent = options.userAgent;
    crawl.maxDepth = options.maxDepth;
    // The patterns were checked when the command line was read.
    crawl.excludes = CrawlOptions::anchoredPatterns(options.excludes);
    crawl.obeyRobots = options.obeyRobots;
    crawl.order = CrawlOrder::PageOrder;
    crawl.followRedirects = options.followRedirects;
    return crawl;
}

std::vector<CrawledPage> crawledPages(const CrawlJob &job)
{
    std::vector<CrawledPage> pages;
    const QVector<CrawlEntry> entries = job.entries();
    for (const CrawlEntry &entry : entries) {
        if (entry.state == CrawlEntry::State::Requested)
            pages.push_back({entry.address, entry.foundOn});
    }
    return pages;
}

QStringList disallowedPages(const CrawlJob &job)
{
    QStringList texts;
    const QVector<CrawlEntry> entries = job.entries();
    for (const CrawlEntry &entry : entries) {
        if (entry.state == CrawlEntry::State::Disallowed)
            texts << entry.address;
    }
    return texts;
}

} // namespace Cli
