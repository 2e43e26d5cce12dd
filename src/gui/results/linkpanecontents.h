#pragma once

#include "jobs/linkinventory.h"
#include "results/rowfacts.h"

#include <QHash>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

// What the pane under the results table shows for one row: the pages linking to it, the links
// on it and its details. Plain values in, plain values out; the pane only copies them into its
// views. The inventories are those of every crawl handed over, oldest first.
namespace LinkPaneContents {

using Inventories = QVector<QSharedPointer<const LinkInventory>>;

// One link to the row's address.
struct Inlink
{
    QString source;
    QString kind;               // linkKindName()
    QString text;
    bool nofollow = false;
    QString fragment;           // as written; null for none
    bool brokenFragment = false;    // the fragment is not on the page (Check #fragments)
};

// One link on the row's page, with what the table says of its target.
struct Outlink
{
    QString target;
    QString fragment;
    QString kind;
    QString text;
    bool nofollow = false;
    int row = -1;               // the target's row in the table; -1 for none
    QString status;             // that row's HTTP Code cell; empty until checked
    bool brokenFragment = false;
};

// A target's row and HTTP Code text, as the table has it.
struct TargetRow
{
    int row = -1;
    QString status;
};

// The first `limit` links of each list (all of them for a negative limit): a page that every
// page links to has as many inlinks as the site has pages.
QVector<Inlink> inlinks(const Inventories &inventories, const QString &address,
                        int limit = -1);
// Every target of the page's links, each once, for the look-up of their rows.
QStringList outlinkTargets(const Inventories &inventories, const QString &address);
QVector<Outlink> outlinks(const Inventories &inventories, const QString &address,
                          const QHash<QString, TargetRow> &targets, int limit = -1);
int inlinkCount(const Inventories &inventories, const QString &address);
int outlinkCount(const Inventories &inventories, const QString &address);
// The last line of a list cut at its limit: "… and 1,234 more".
QString moreText(int more);

// What the details tab shows of a row, each an item only where the row has it.
struct RowState
{
    bool crawled = false;       // handed over by the Site Grabber
    CrawlFacts crawl;
    int inlinkCount = -1;       // -1: not crawled
    bool checked = false;       // an answer was written (by a check or the crawl)
    CheckFacts check;
    QString redirectChain;      // the chain of redirects followed, in words; empty for none
};

// Label and value, in the order shown.
QVector<QPair<QString, QString>> details(const RowState &state);

// "DNS 1.2 ms · connect 0.4 ms · TLS 3.0 ms · first byte 5.1 ms · total 6.0 ms", the steps
// that were reached.
QString timingsText(const Net::Timings &timings);

} // namespace LinkPaneContents
