#pragma once

#include "jobs/checkrow.h"
#include "jobs/crawlentry.h"
#include "jobs/linkinventory.h"

#include <QSharedPointer>
#include <QStringList>
#include <QVector>

#include <optional>

// What the Site Grabber hands the window with Add All or Add Selected, beside each address:
// the entry as the crawl listed it and, with "Fill rows from the crawl", the answer the crawl
// got for it. Cancel hands over nothing. A plain value, GUI thread.
struct CrawlHandOver
{
    QVector<CrawlEntry> entries;
    QVector<std::optional<CheckedRow>> answers;     // beside entries; empty: fill nothing
    // Every link occurrence the crawl read; null when nothing was handed over.
    QSharedPointer<const LinkInventory> inventory;
    bool sitemapCompared = false;
    bool fragmentsChecked = false;
};
