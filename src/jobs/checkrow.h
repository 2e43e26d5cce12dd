#pragma once

#include "net/httpengine.h"
#include "rows/pagemetadata.h"
#include "rows/redirectchain.h"
#include "rows/rowcells.h"

#include <QElapsedTimer>
#include <QString>

// One row handed to a CheckJob: the caller's key for it and the address to ask for. `clock`
// is the row's response-time clock; one the caller has not started starts when the request
// goes out.
struct CheckRow
{
    quint64 id = 0;
    QString address;
    QElapsedTimer clock;
};

// What the check of one row came to, reported once per row handed out. A plain value.
struct CheckedRow
{
    quint64 id = 0;
    QString address;
    bool cancelled = false;         // stopped before its answer: nothing below is filled in
    bool complete = false;          // a whole HTTP answer arrived
    bool html = false;              // ... whose Content-Type starts with "text/html"
    bool page = false;              // status 200 HTML with the fields read: `metadata` holds them
    RowCells cells;                 // column 0 the address, 1 to 5 the answer's, 6 to 11 the page's
    PageMetadata metadata;          // the fields in document order, for duplicate marking
    QString reason;                 // why no whole answer arrived, in words; empty when complete
    QByteArray parseError;          // why a page's fields could not be read (out of memory)
    // Where a first answer that redirects led, when redirects are followed; columns 1 to 11
    // keep describing the first answer, and column 5's tooltip gives the chain in words.
    RedirectChain redirects;
    // The answer's headers that no column shows, for the row's details; empty when absent.
    QByteArray contentType;
    QByteArray xRobotsTag;
    Net::Timings timings;           // of the last attempt's request
    int attempts = 1;               // requests sent for the answer, retries included

    // The details of a page read (the first title's and description's length, the words in
    // its text); -1 when no page was read.
    int titleLength() const { return page ? metadata.titles.value(0).size() : -1; }
    int descriptionLength() const { return page ? metadata.descriptions.value(0).size() : -1; }
    int wordCount() const { return page ? metadata.wordCount : -1; }
};
