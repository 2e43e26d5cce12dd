#pragma once

#include <QString>
#include <QStringList>

// Where a crawled page was first found, as the Site Grabber's list and the results table show
// it: plain text in, plain text out.
namespace FoundOn {

// "Found on: <page>" with the page's password left out; empty for a page found on none (the
// start page).
QString line(const QString &page);

// The line of a page found on several: "Found on N pages: first, second, …", the first
// kMaxPagesNamed pages named (passwords left out) and "…" for the rest; line() of the one page
// when there is only one (empty when none).
const int kMaxPagesNamed = 5;
QString pagesLine(const QStringList &pages);

// The pages an address was found on, as its tooltip names them: `foundOn` first, then every
// other page of `linking` but the address itself; none for an address found on no page (the
// start page, a page listed from the sitemap), whatever links to it later.
QStringList pagesLinking(const QString &foundOn, const QStringList &linking,
                         const QString &address);

// A tooltip of the lines that are not empty, in order, one per line; empty when all are.
QString toolTip(const QStringList &lines);

// line() of each page, in order: the URL cells' tooltips of a hand-over.
QStringList lines(const QStringList &pages);

} // namespace FoundOn
