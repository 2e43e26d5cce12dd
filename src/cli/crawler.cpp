/*
 * Passes settings into a crawl job and results back out. One function fills the job's options from
 * the command line; the other two walk the job's entries and pick them by state. An on-site entry
 * that was neither requested nor disallowed appears in neither result.
 */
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
    crawl.listExternal = options.listExternal;
    crawl.listResources = options.listResources;
    crawl.checkFragments = options.checkFragments;
    crawl.compareSitemap = options.compareSitemap;
    crawl.keepAnswers = true;
    crawl.metadata = options.metadata;
    crawl.followRedirects = options.followRedirects;
    return crawl;
}

std::vector<CrawledPage> crawledPages(const CrawlJob &job)
{
    std::vector<CrawledPage> pages;
    // A local list, so the loop walks one fixed set of entries. The inventory pointer below is
    // shared and keeps the link data alive for as long as the loop needs it.
    const QVector<CrawlEntry> entries = job.entries();
    const QSharedPointer<const LinkInventory> inventory = job.inventory();
    for (const CrawlEntry &entry : entries) {
        // Off-site entries pass whatever their state; on-site ones must have been requested.
        if (entry.state != CrawlEntry::State::Requested && !entry.offSite)
            continue;
        CrawledPage page;
        page.address = entry.address;
        page.foundOn = entry.foundOn;
        page.linkedFrom = inventory->linkedFrom(entry.address);
        page.depth = entry.depth;
        page.inlinks = inventory->inlinkCount(entry.address);
        page.fromSitemap = entry.fromSitemap;
        page.inSitemap = entry.inSitemap;
        page.answered = job.hasAnswer(entry.address);
        // Without an answer the row stays default-constructed, so callers must test `answered`
        // before reading `answer`.
        if (page.answered)
            page.answer = job.answer(entry.address);
        page.missingFragments = inventory->missingFragments(entry.address);
        pages.push_back(page);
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
