#pragma once

#include "rows/resultrow.h"
#include "rows/runfacts.h"
#include "rows/tally.h"

#include <QString>
#include <QStringList>

#include <vector>

// What a report of a run shows, worked out from its rows as plain values, so that every
// renderer (HTML, Markdown) tells the same sections from the same rules. Long lists are cut:
// each keeps its first entries and counts the rest, which the exports still hold in full.
struct RunReport
{
    static const int kListLimit = 100;      // entries a section shows
    static const int kPagesLimit = 10;      // addresses an entry lists (linking pages, a group)
    static const int kSlowestLimit = 20;    // the slowest pages shown

    // The first entries of a list and how many more it had.
    template<typename T>
    struct Cut
    {
        std::vector<T> shown;
        int more = 0;

        int total() const { return int(shown.size()) + more; }
        void add(T entry, int limit = kListLimit)
        {
            if (int(shown.size()) < limit)
                shown.push_back(std::move(entry));
            else
                ++more;
        }
    };

    // A count under a label: a bar of a chart.
    struct Bar
    {
        QString label;
        int count = 0;
        QString kind;               // what the bar stands for ("2xx", "slow", ...), for styling
    };

    struct Broken
    {
        QString target;             // the address as the row holds it
        QString status;             // the HTTP Code cell: a 4xx or 5xx code, or "ERROR"
        QString reason;             // why ERROR: the cell's reason; empty for a status
        int rows = 0;               // rows of the run with this address
        Cut<QString> linkedFrom;    // the pages that link to it (found-on without a crawl's
                                    // full list), each once
    };

    struct Hop
    {
        int status = 0;
        QString from;
        QString target;             // resolved against `from`
    };

    struct Redirect
    {
        QString address;
        std::vector<Hop> hops;
        bool followed = false;      // the chain was followed to its end (the rest below holds)
        QString finalUrl;
        int finalStatus = 0;        // 0 without a complete answer
        QString ending;             // why it stopped short, in words; empty at an answer
    };

    // Rows whose title, h1 or description stands in another row too, by that text.
    struct Group
    {
        QString text;
        Cut<QString> addresses;
    };

    struct MoreThanOne
    {
        QString address;
        QStringList columns;        // the header labels of the marked columns
    };

    struct Noindex
    {
        QString address;
        QString robots;             // the meta robots cell when it says noindex, else empty
        QString xRobotsTag;         // the X-Robots-Tag when it says noindex, else empty
    };

    struct Canonical
    {
        QString address;
        QString canonical;
    };

    struct Timed
    {
        QString address;
        qint64 ms = 0;              // the Time column
        QString status;
    };

    struct Compared
    {
        QString address;
        QString status;
    };

    RunFacts run;
    Tally counts;
    std::vector<Bar> classes;       // rows by status class, every class, not checked included
    std::vector<Bar> times;         // answered rows (not ERROR) by the Time column; bars over
                                    // run.slowMs have the kind "slow"
    std::vector<Bar> depths;        // crawled pages by depth, when run.crawled
    int timed = 0;                  // answered rows with a time

    Cut<Broken> broken;
    Cut<Redirect> redirects;
    Cut<Group> duplicateTitles;
    Cut<Group> duplicateH1s;
    Cut<Group> duplicateDescriptions;
    Cut<QString> missingTitles;
    Cut<QString> missingH1s;
    Cut<QString> missingDescriptions;
    Cut<MoreThanOne> moreThanOne;
    Cut<Noindex> noindex;
    Cut<Canonical> foreignCanonicals;
    std::vector<Timed> slowest;     // answered rows by time, the slowest first
    int slowRequests = 0;           // requests over run.slowMs, as jsonl's "slow" counts them

    bool compared = false;          // the rows carry a baseline mark
    int newRows = 0;
    int fixedRows = 0;
    int changedRows = 0;
    int sameRows = 0;
    Cut<Compared> newList;
    Cut<Compared> fixedList;
    Cut<Compared> changedList;

    static RunReport of(const std::vector<ResultRow> &rows, const RunFacts &run);

    // A row whose page fields were read: an HTML page answered with 200 (the title length is
    // known), or, for rows read back from a file that does not tell, a 200 with a page field.
    static bool pageRead(const ResultRow &row);
    // The row's time from its Time column in ms; -1 for none (not checked).
    static qint64 timeMs(const ResultRow &row);
};
