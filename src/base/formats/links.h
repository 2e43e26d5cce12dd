#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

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

// What element a link comes from. Anchor links are the site's pages; every other kind is a
// resource the page loads.
enum class LinkKind : quint8 {
    Anchor,         // a href (an a without href: the site root, as the crawl lists it)
    Image,          // img src
    Script,         // script src
    Stylesheet,     // link rel=stylesheet href
    Frame,          // iframe src, frame src
    Media,          // video, audio, source and track src
    Icon,           // link rel=icon (and "shortcut icon", "apple-touch-icon") href
};

// The word for a kind, as the command line writes it: "a", "img", "script", "stylesheet",
// "frame", "media", "icon".
QString linkKindName(LinkKind kind);

// One link occurrence of a page, resolved as the crawl resolves an a element's href (the base
// joined the same way), whatever its host.
struct PageLink
{
    QString target;         // the entry text, fragment removed
    QString fragment;       // what follows '#' in the attribute, as written; null for none
    LinkKind kind = LinkKind::Anchor;
    bool nofollow = false;  // rel holds the token "nofollow" (any case)
    bool onSite = false;    // onSameSite() with the page
    bool sameDocument = false;  // the attribute is a fragment alone ("#part"): this page's
    QString text;           // an a element's text, simplified (else its first img's alt);
                            // an img's alt; empty for the other kinds
};

// Everything one parse of a page gives the link rules: its links in document order (each
// occurrence, none dropped but those that name no web address: mailto:, javascript:, an
// invalid one), and the fragment names it defines (every id and every a element's name, each
// once, in document order).
struct PageLinks
{
    QVector<PageLink> links;
    QStringList anchors;
};

// Reads the links and fragment names of a parsed page, in one walk of its tree. Logs one
// "BASE: " line per base element, as collectLinks() does. Runs on the page pool thread that
// parsed the page.
PageLinks readPageLinks(const HtmlDocument &document, const QUrl &page);

// The entries collectLinks() gives, taken from what readPageLinks() read: the on-site a
// elements' targets in document order, each once.
QStringList onSiteAnchorTargets(const PageLinks &links);
