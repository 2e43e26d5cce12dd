/*
 * Builds the pane's lines by walking the inventories in the order given and copying each link into
 * a plain struct; nothing is kept between calls. outlinkTargets() comes before outlinks(): the
 * caller looks up the rows of its addresses and hands them back as a map. The two counts take no
 * limit, so they can exceed the lines listed, and moreText() words such a rest. details() puts a
 * row's facts into labelled lines, with timingsText() for one of them.
 */
#include "results/linkpanecontents.h"

#include "net/withoutpassword.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSet>

namespace LinkPaneContents {

namespace {

QString paneText(const char *text)
{
    // Free functions have no translation context of their own, so the texts are looked up under
    // MainWindow.
    return QCoreApplication::translate("MainWindow", text);
}

QString milliseconds(qint64 us)
{
    // 1234 us becomes "1.2 ms", and 40 us becomes "0.0 ms".
    return QString::number(double(us) / 1000.0, 'f', 1) + QStringLiteral(" ms");
}

bool isMissing(const QVector<LinkInventory::MissingFragment> &missing, const QString &target,
               const QString &fragment)
{
    return missing.contains(LinkInventory::MissingFragment{target, fragment});
}

} // namespace

QVector<Inlink> inlinks(const Inventories &inventories, const QString &address, int limit)
{
    QVector<Inlink> lines;
    for (const auto &inventory : inventories) {
        // A negative limit never equals a size, so the list runs to its end; a limit of 0 stops
        // here at once. Lines are added one at a time, so the size cannot jump past the limit.
        if (lines.size() == limit)
            break;
        const QVector<LinkInventory::Link> links = inventory->inlinks(address);
        // Each source's missing fragments once, however many of its links point here.
        QHash<QString, QVector<LinkInventory::MissingFragment>> missingBySource;
        for (const LinkInventory::Link &link : links) {
            if (lines.size() == limit)
                break;
            Inlink line;
            line.source = link.source;
            line.kind = linkKindName(link.kind);
            line.text = link.text;
            line.nofollow = link.nofollow;
            line.fragment = link.fragment;
            // A null fragment is a link without one. Links that fail this test keep brokenFragment
            // false, and their source's missing fragments are not read for them.
            if (!link.fragment.isNull() && LinkInventory::isCheckedFragment(link.fragment)) {
                auto missing = missingBySource.find(link.source);
                if (missing == missingBySource.end())
                    missing = missingBySource.insert(link.source,
                                                     inventory->missingFragments(link.source));
                // The list is the source page's and pairs each fragment with its target, so the
                // same fragment missing on another page does not mark this link.
                line.brokenFragment = isMissing(*missing, address, link.fragment);
            }
            lines << line;
        }
    }
    return lines;
}

QStringList outlinkTargets(const Inventories &inventories, const QString &address)
{
    QStringList targets;
    // The set spans the inventories: a target found in two crawls is listed once, at the place
    // where it came first.
    QSet<QString> seen;
    for (const auto &inventory : inventories) {
        const QVector<LinkInventory::Link> links = inventory->outlinks(address);
        for (const LinkInventory::Link &link : links) {
            if (!seen.contains(link.target)) {
                seen.insert(link.target);
                targets << link.target;
            }
        }
    }
    return targets;
}

QVector<Outlink> outlinks(const Inventories &inventories, const QString &address,
                          const QHash<QString, TargetRow> &targets, int limit)
{
    QVector<Outlink> lines;
    for (const auto &inventory : inventories) {
        if (lines.size() == limit)
            break;
        const QVector<LinkInventory::Link> links = inventory->outlinks(address);
        QVector<LinkInventory::MissingFragment> missing;
        // All links here are on one page, so one list serves them, read at the first checked
        // fragment. The flag is needed because an empty list can also be the result of a read.
        bool missingRead = false;
        for (const LinkInventory::Link &link : links) {
            if (lines.size() == limit)
                break;
            Outlink line;
            line.target = link.target;
            line.fragment = link.fragment;
            line.kind = linkKindName(link.kind);
            line.text = link.text;
            line.nofollow = link.nofollow;
            // A target without an entry in the map gets the defaults, row -1 and an empty status.
            const TargetRow target = targets.value(link.target);
            line.row = target.row;
            line.status = target.status;
            if (!link.fragment.isNull() && LinkInventory::isCheckedFragment(link.fragment)) {
                if (!missingRead) {
                    missing = inventory->missingFragments(address);
                    missingRead = true;
                }
                line.brokenFragment = isMissing(missing, link.target, link.fragment);
            }
            lines << line;
        }
    }
    return lines;
}

int inlinkCount(const Inventories &inventories, const QString &address)
{
    // Adds up the inventories without removing repeats, as inlinks() lists them: a link held by
    // two crawls counts twice.
    int count = 0;
    for (const auto &inventory : inventories)
        count += inventory->inlinkCount(address);
    return count;
}

int outlinkCount(const Inventories &inventories, const QString &address)
{
    int count = 0;
    for (const auto &inventory : inventories)
        count += inventory->outlinks(address).size();
    return count;
}

QString moreText(int more)
{
    // The number is grouped the English way whatever the user's locale, and the ellipsis stays
    // outside the translated text.
    return QStringLiteral("\u2026 ") + paneText("and %1 more").arg(QLocale(QLocale::English).toString(more));
}

QString timingsText(const Net::Timings &timings)
{
    const std::pair<const char *, qint64> steps[] = {
        {"DNS", timings.nameLookupUs},        {"connect", timings.connectUs},
        {"TLS", timings.tlsUs},               {"first byte", timings.firstByteUs},
        {"total", timings.totalUs},
    };
    QStringList parts;
    for (const auto &step : steps) {
        // A step at 0 is left out: with DNS and TLS at 0, only connect, first byte and total are
        // joined.
        if (step.second > 0)
            parts << paneText(step.first) + QLatin1Char(' ') + milliseconds(step.second);
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

QVector<QPair<QString, QString>> details(const RowState &state)
{
    QVector<QPair<QString, QString>> lines;
    // Dropping empty values here lets the calls below pass texts on without testing them first.
    const auto add = [&lines](const char *label, const QString &value) {
        if (!value.isEmpty())
            lines.append({paneText(label), value});
    };
    if (state.checked) {
        add("Content-Type", QString::fromLatin1(state.check.contentType));
        add("X-Robots-Tag", QString::fromLatin1(state.check.xRobotsTag));
    }
    if (state.crawled) {
        // An address taken from the sitemap shows that word in place of a depth.
        add("Crawl depth", state.crawl.fromSitemap ? QStringLiteral("sitemap")
                                                   : QString::number(state.crawl.depth));
        // Raises the -1 of an unknown count to 0, so that no negative number is shown.
        add("Inlinks", QString::number(std::max(state.inlinkCount, 0)));
        if (state.crawl.sitemapCompared) {
            // The first match wins: an address with both fromSitemap and inSitemap set gets the
            // longer wording. If none holds, there is no Sitemap line.
            if (state.crawl.fromSitemap)
                add("Sitemap", paneText("in the sitemap, linked from no crawled page"));
            else if (state.crawl.inSitemap)
                add("Sitemap", paneText("in the sitemap"));
            else if (state.crawl.notInSitemap())
                add("Sitemap", paneText("not in the sitemap"));
        }
        QStringList broken;
        for (const auto &missing : state.crawl.missingFragments)
            broken << Net::withoutPassword(missing.target) + QLatin1Char('#') + missing.fragment;
        // With nothing missing the join is empty, and add() leaves the line out.
        add("Broken #fragments", broken.join(QStringLiteral(", ")));
    }
    if (state.checked) {
        // 0 is a length to show; only a negative value means there is none. The same holds for the
        // description and the word count.
        if (state.check.titleLength >= 0)
            add("Title length", QString::number(state.check.titleLength));
        if (state.check.descriptionLength >= 0)
            add("Description length", QString::number(state.check.descriptionLength));
        if (state.check.wordCount >= 0)
            add("Word count", QString::number(state.check.wordCount));
        add("Error", state.check.reason);
        add("Timings", timingsText(state.check.timings));
    }
    // Outside both conditions, so a row with a chain shows it whether or not it is marked checked
    // or crawled.
    add("Redirects", state.redirectChain);
    return lines;
}

} // namespace LinkPaneContents
