#pragma once

#include "rows/rowfilter.h"

#include <QDateTime>
#include <QSet>
#include <QString>

// What an export or report tells of a run beside its rows.
struct RunFacts
{
    QString subject;                // what was checked: a list file, a sitemap, a start page;
                                    // empty when not known
    QDateTime finished;             // when the run ended; invalid when not known
    qint64 elapsedMs = -1;          // how long it took; -1 when not known (a reopened file)
    bool interrupted = false;       // a signal or Stop ended it before every row was checked
    bool crawled = false;           // the rows came from a crawl: found-on and depth are known
    int slowMs = RowFilter::kDefaultSlowMs; // a request over this many ms is slow
    QSet<QString> failOn;           // the status classes (rows/tally.h) that count as failing
};
