#pragma once

#include "rows/redirectchain.h"
#include "rows/resultcolumns.h"

#include <QString>

#include <array>

// Which rows of the results table the filter bar lets through, and the status classes the
// window counts and tints: plain values and functions, no widget.
namespace RowFilter {

// The class of a row's HTTP Code cell. The values fit in three bits: the table's watcher keeps
// one per row.
enum class StatusClass : unsigned char {
    NotChecked,     // no text in the cell
    Success,        // 2xx
    Redirect,       // 3xx
    ClientError,    // 4xx
    ServerError,    // 5xx
    Error,          // "ERROR": no complete answer
    Other,          // any other text (1xx, a code out of range)
};
const int kStatusClassCount = 7;

// The class of an HTTP Code cell's text: three digits 200 to 599 by their first digit.
StatusClass statusClassOf(const QString &codeText);

// What the status box can ask for.
enum class Status {
    All,
    NotChecked,
    Success,
    Redirect,
    ClientError,
    ServerError,
    Error,
    AnyError,               // 4xx, 5xx or ERROR
};
// What the findings box can ask for.
enum class Finding {
    Any,
    Duplicates,             // a blue title, h1 or description cell
    MoreThanOne,            // any red "MORE THAN ONE!" cell
    MissingTitle,           // a read page (see Row::page) without title text
    MissingH1,
    MissingDescription,
    NoIndex,                // meta robots contains "noindex", in any case
    ForeignCanonical,       // rel canonical names another address than the row's own
    // Of a row whose redirects were followed (Row::redirects):
    RedirectChain,          // two or more redirects in a row
    RedirectLoop,           // the chain came back to an address asked for already
    RedirectToError,        // it ended in a 4xx, a 5xx or no answer
    HttpsToHttp,            // a hop from an https address to an http one
    Slow,                   // the request took longer than Filter::slowMs (see isSlow)
    BrokenFragment,         // a link on the page names a #fragment its target page lacks
    SitemapOrphan,          // in the sitemap, and no crawled page links to it
    NotInSitemap,           // a crawled page of the site that the sitemap does not name
    ChangedSinceSaved,      // compared with saved results: new, fixed or changed
};

// The "Slow page" threshold unless the user picks another, in milliseconds.
const int kDefaultSlowMs = 1000;

// True when a request that took `requestUs` microseconds, from sending to the last byte of
// its answer, took longer than `slowMs` milliseconds; a time of exactly `slowMs` is not slow.
// A negative time (no answer, not checked) is never slow.
bool isSlow(qint64 requestUs, int slowMs);

struct Filter
{
    Status status = Status::All;
    Finding finding = Finding::Any;
    QString text;           // a case-insensitive part of the address or of a page field
    int slowMs = kDefaultSlowMs;    // Finding::Slow's threshold

    // Every row matches.
    bool isEmpty() const;
};

// The cells of one row that the filter looks at.
struct Row
{
    struct Field
    {
        QString text;
        bool blue = false;          // marked as a duplicate
        bool moreThanOne = false;   // the red marker
    };

    QString address;                // column 0
    QString code;                   // column 4
    // An HTML page answered with 200 whose fields were read: only such a row can miss one.
    bool page = false;
    // The request's own time in microseconds, from sending to the last byte of a whole
    // answer (not column 1, which also counts the wait for a place); -1 without one.
    qint64 requestUs = -1;
    // Columns 6 (title) to 11 (robots), in column order.
    std::array<Field, ResultsTable::RobotsColumn - ResultsTable::TitleColumn + 1> fields;
    // Where the first answer's redirects led; empty when they were not followed.
    ::RedirectChain redirects;

    // What the crawl that handed the row over found (see Finding).
    bool brokenFragment = false;
    bool sitemapOrphan = false;
    bool notInSitemap = false;
    // Compare With Saved Results marked it new, fixed or changed.
    bool changedSinceSaved = false;

    const Field &field(int column) const { return fields[size_t(column - ResultsTable::TitleColumn)]; }
    Field &field(int column) { return fields[size_t(column - ResultsTable::TitleColumn)]; }
};

bool rowMatches(const Filter &filter, const Row &row);

// True when `canonical` names the page at `address`: resolved against it, without a fragment,
// the same after URL normalisation (scheme and host case, default port, an empty path as "/",
// "." and ".." segments, percent-encoding). An empty canonical names nothing.
bool isOwnAddress(const QString &canonical, const QString &address);

// Rows by status class, for the counts in the status bar.
struct Counts
{
    std::array<int, kStatusClassCount> byClass{};

    int total() const;
    int checked() const { return total() - of(StatusClass::NotChecked); }
    int of(StatusClass statusClass) const { return byClass[size_t(statusClass)]; }
};

// "12/40 checked · 2xx 9 · 3xx 1 · 4xx 1 · 5xx 0 · ERROR 1"
QString countsText(const Counts &counts);
// What ends the counts while a filter is in force: " · 3 of 40 shown".
QString shownText(int shown, int total);

} // namespace RowFilter
