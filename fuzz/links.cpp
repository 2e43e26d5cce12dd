// Fuzz target: link resolution of the crawl.
#include "targets.h"

#include "formats/links.h"
#include "html/htmldocument.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdlib>

namespace {

// An entry the crawler lists must be a usable address of the page's site.
void checkEntry(const QString &entry, const QUrl &page)
{
    if (entry.isNull())
        return;
    const QUrl url(entry, QUrl::TolerantMode);
    if (entry.isEmpty() || !url.isValid() || !onSameSite(url, page))
        std::abort();
}

} // namespace

namespace FuzzTargets {

int links(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QStringList lines = input.split(QLatin1Char('\n'));
    const QUrl page(lines.value(0), QUrl::TolerantMode);
    const QString base = lines.value(1).simplified();
    for (int i = 2; i < lines.size(); ++i)
        checkEntry(resolveLink(lines.at(i), base, page), page);

    const HtmlDocument document = HtmlDocument::fromHtml(input);
    const QStringList entries = collectLinks(document, page);
    for (const QString &entry : entries)
        checkEntry(entry, page);
    if (QSet<QString>(entries.begin(), entries.end()).size() != entries.size())
        std::abort();                           // one entry per exact text
    return 0;
}

} // namespace FuzzTargets
