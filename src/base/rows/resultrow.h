#pragma once

#include "net/httpengine.h"
#include "rows/missingfragment.h"
#include "rows/redirectchain.h"
#include "rows/rowcells.h"

#include <QString>
#include <QStringList>
#include <QVector>

// One row of a run's results as plain values: the twelve cells as the window's table holds
// them, and what the exports and reports tell beside them.
struct ResultRow
{
    RowCells cells;
    bool checked = false;           // the check ended with an answer or an error
    Net::Timings timings;           // of the check's request, when checked
    QString foundOn;                // crawl: the page the address was first found on
    QStringList linkedFrom{};       // crawl: every page that links to it, first found first
    bool fragmentsChecked = false;  // crawl --check-fragments: `missingFragments` holds them
    QVector<MissingFragment> missingFragments{}; // of the links on this page
    bool sitemapCompared = false;   // crawl --sitemap-compare: the two below hold
    bool inSitemap = false;         // the site's sitemap names it
    bool linked = false;            // the crawl reached it by a link (or started there)
    // The first h1's whole text, simplified (a page read only); null without one. Initialised,
    // as what follows, so that a row made of the fields above is a whole value.
    QString h1Text = {};
    // Redirects were followed: the row's chain (empty when its first answer did not redirect)
    // goes out beside the columns.
    bool followedRedirects = false;
    RedirectChain redirects = {};
    // What the twelve columns have no room for, as the window's details show it; left out of
    // jsonl while unknown (no answer, no page read, no crawl).
    QByteArray contentType = {};    // the answer's Content-Type; empty: none sent
    QByteArray xRobotsTag = {};     // the answer's X-Robots-Tag; empty: none sent
    int titleLength = -1;           // of the first title, when the page was read
    int descriptionLength = -1;     // of the first meta description, when the page was read
    int wordCount = -1;             // words in the page's text, when the page was read
    int depth = -1;                 // crawl: steps from the start page
    int inlinks = -1;               // crawl: links to it on the pages read
    int attempts = 0;               // requests the check took, when retries are allowed; 0:
                                    // not told (no retries), and left out of jsonl
    // The row's place in the whole input list (from 0), told in jsonl when the run checked a
    // shard of it, so that the parts merge back in order; -1: not told.
    qint64 index = -1;
    // How the row compares with a saved run (rows/baseline.h): "new", "fixed", "changed" or
    // "same"; empty when nothing was compared.
    QString baseline = {};
};
