#pragma once

#include <QString>
#include <QStringList>

class HtmlDocument;
class QUrl;

// The entry text the crawl lists for one a element, or a null QString when the link is
// dropped (off the site, or no valid address). `href` is the element's href attribute as read,
// `baseText` the simplified href of the page's last base element (empty without one), `page`
// the address the page was fetched from.
QString resolveLink(const QString &href, const QString &baseText, const QUrl &page);

// The site rule: hosts that are plain string suffixes of each other (no regard to dots) belong
// to one site, so www.example.com, example.com and notexample.com all go together.
bool onSameSite(const QUrl &link, const QUrl &page);

// The entries for every a element of the page, in document order, each text once. Logs one
// "BASE: " line per base element. Runs on the page pool thread that parsed the page.
QStringList collectLinks(const HtmlDocument &document, const QUrl &page);
