/*
 * Builds the "Found on" texts shown for a crawled page. pagesLinking() gathers the pages,
 * pagesLine() or line() puts them into words, and toolTip() joins finished lines; passwords are
 * removed where pages are put into words, so the lists from pagesLinking() still hold them.
 */
#include "rows/foundon.h"

#include "net/withoutpassword.h"

namespace FoundOn {

QString line(const QString &page)
{
    if (page.isEmpty())
        return QString();
    return QStringLiteral("Found on: ") + Net::withoutPassword(page);
}

QString pagesLine(const QStringList &pages)
{
    // value(0) gives an empty string for an empty list, which line() turns into an empty line.
    if (pages.size() < 2)
        return line(pages.value(0));
    QStringList named;
    for (int i = 0; i < pages.size() && i < kMaxPagesNamed; ++i)
        named << Net::withoutPassword(pages.at(i));
    // Seven pages give five names and the ellipsis, while the count still says 7.
    if (pages.size() > kMaxPagesNamed)
        named << QStringLiteral("\u2026");
    // The count is filled in before the names are appended, so a %1 inside an address is not taken
    // for a placeholder.
    return QStringLiteral("Found on %1 pages: ").arg(pages.size())
           + named.join(QStringLiteral(", "));
}

QStringList pagesLinking(const QString &foundOn, const QStringList &linking,
                         const QString &address)
{
    QStringList pages;
    if (foundOn.isEmpty())
        return pages;
    pages << foundOn;
    for (const QString &page : linking) {
        // `foundOn` already stands first. Repeats within `linking` itself are kept.
        if (page != foundOn && page != address)
            pages << page;
    }
    return pages;
}

QString toolTip(const QStringList &lines)
{
    QStringList shown;
    for (const QString &text : lines) {
        if (!text.isEmpty())
            shown << text;
    }
    return shown.join(QLatin1Char('\n'));
}

QStringList lines(const QStringList &pages)
{
    QStringList texts;
    texts.reserve(pages.size());
    // A page that is empty still adds an empty line, so the positions match those of `pages`.
    for (const QString &page : pages)
        texts << line(page);
    return texts;
}

} // namespace FoundOn
