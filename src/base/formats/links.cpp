#include "formats/links.h"

#include "net/withoutpassword.h"
#include "html/htmldocument.h"

#include <QDebug>
#include <QSet>
#include <QUrl>

namespace {

// mailto:, tel:, javascript: and the like: a scheme, then no "//" authority part. Such links
// never name a page of the site.
bool isSchemeWithoutAuthority(const QUrl &link, const QString &href)
{
    const QString scheme = link.scheme();
    return !scheme.isEmpty() && !href.midRef(scheme.size() + 1).startsWith(QLatin1String("//"));
}

bool isRelative(const QUrl &link)
{
    const QString text = link.toString();
    return !text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://"))
           && !text.startsWith(QLatin1String("mailto:")) && !text.startsWith(QLatin1String("tel:"));
}

} // namespace

QString resolveLink(const QString &hrefAttribute, const QString &baseText, const QUrl &page)
{
    const QString href = hrefAttribute.simplified();
    QUrl link(href, QUrl::TolerantMode);
    if (isSchemeWithoutAuthority(link, href))
        return QString();

    // Base and href are joined as plain strings: a base without a closing slash runs into the
    // href.
    QString joined = href;
    if (isRelative(link) && !link.toString().startsWith(QLatin1Char('/'))) {
        joined = baseText + href;
        link = QUrl(joined, QUrl::TolerantMode);
    }
    link = QUrl(link.toString(QUrl::RemoveFragment), QUrl::TolerantMode);

    // Gaps are filled from the page: host (with its port, or every link of a site on another
    // port would point elsewhere), then scheme, then the path "/". This sends "?p=2" and "#top"
    // to the site root.
    if (link.host().isEmpty()) {
        link.setHost(page.host());
        link.setPort(page.port());
    }
    if (link.scheme().isEmpty())
        link.setScheme(page.scheme());
    if (link.path().isEmpty())
        link.setPath(QStringLiteral("/"));

    // A relative path ("page2.html", "../up") gets a host in front of a path without a leading
    // slash above, which is no address at all; resolve it against the page as a browser does.
    if ((!link.isValid() || link.toString().isEmpty()) && QUrl(joined).scheme().isEmpty()
        && !joined.startsWith(QLatin1Char('/'))) {
        link = page.resolved(QUrl(joined, QUrl::TolerantMode));
        link.setUserInfo(QString());
        link.setFragment(QString());
    }

    const QString entry = link.toString();
    if (!link.isValid() || entry.isEmpty() || !onSameSite(link, page))
        return QString();
    return entry;
}

bool onSameSite(const QUrl &link, const QUrl &page)
{
    const QString linkHost = link.host();
    const QString pageHost = page.host();
    return linkHost.endsWith(pageHost) || pageHost.endsWith(linkHost);
}

QStringList collectLinks(const HtmlDocument &document, const QUrl &page)
{
    const HtmlNode root = document.root();

    // The last base element wins; one without href sets the base back to none.
    QString baseText;
    for (const HtmlNode &base : root.findAll(GUMBO_TAG_BASE)) {
        const QString href = base.attribute(QStringLiteral("href"));
        qDebug() << "BASE: " << Net::withoutPassword(href);
        baseText = href.simplified();
    }

    QStringList links;
    QSet<QString> seen;
    for (const HtmlNode &anchor : root.findAll(GUMBO_TAG_A)) {
        const QString entry = resolveLink(anchor.attribute(QStringLiteral("href")), baseText, page);
        if (!entry.isNull() && !seen.contains(entry)) {
            seen.insert(entry);
            links << entry;
        }
    }
    return links;
}
