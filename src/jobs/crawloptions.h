#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

// How a crawl orders the entries that pages list, across pages (a page's own links are always
// listed in document order).
enum class CrawlOrder {
    // Each page's links as soon as the page has been read: what a window shows as it goes.
    AsAnswered,
    // A page's links only after those of every page listed before it: the same list whatever
    // the timing, for output that must not vary from run to run.
    PageOrder,
};

// The bounds and rules of one crawl. Both bounds count from the start page:
// - maxPages: at most this many entries requested (a HEAD sent); entries robots.txt disallows
//   are never requested and do not count. The links of every requested page are listed.
// - maxDepth: the start page is at depth 0, a link of a page at depth d at d + 1; a page at
//   depth maxDepth is requested as any other, but lists no links.
struct CrawlOptions
{
    int maxPages = 0;                       // 0: no bound
    int maxDepth = -1;                      // -1: no bound
    QList<QRegularExpression> excludes;     // anchored: matched against the whole address
    bool obeyRobots = true;
    QByteArray userAgent;                   // empty: the engine's own
    int places = 2;                         // pages at once, when the job walks its own list
    CrawlOrder order = CrawlOrder::PageOrder;

    // What the crawl lists beyond the site's pages, and what it keeps; all off by default, so
    // that the crawl requests and lists exactly its pages:
    // - listExternal: links leaving the site (http and https only) are listed, never
    //   requested (no robots.txt is read for their hosts) and do not count toward maxPages.
    // - listResources: images, scripts, stylesheets, frames, media and icons are listed; on
    //   the site they get their HEAD like any entry but no GET, so they are never parsed;
    //   off the site they are listed with listExternal only.
    // - compareSitemap: the site's sitemaps are read and compared with what the crawl links;
    //   see CrawlJob.
    // - checkFragments: each HTML page's fragment names are kept, so that links to a missing
    //   #fragment can be told (LinkInventory::missingFragments()).
    // - keepAnswers: each GET's answer is kept as the row a check of the entry would give
    //   (with the page's fields when `metadata`), so that a face need not ask again.
    bool listExternal = false;
    bool listResources = false;
    bool compareSitemap = false;
    bool checkFragments = false;
    bool keepAnswers = false;
    bool metadata = true;

    // One pattern per non-blank line, anchored so that it must match a whole address; a line
    // that is no valid regular expression is left out, and goes to `ignored` with its reason
    // beside it in `reasons`.
    static QList<QRegularExpression> anchoredPatterns(const QStringList &lines,
                                                      QStringList *ignored = nullptr,
                                                      QStringList *reasons = nullptr);
};
