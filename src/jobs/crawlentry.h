#pragma once

#include "formats/links.h"

#include <QMetaType>
#include <QString>

// One address a crawl has listed: where it was first found and how far from the start page.
struct CrawlEntry
{
    enum class State {
        Listed,         // not requested (yet)
        Requested,      // its HEAD has been sent
        Disallowed,     // robots.txt keeps the crawl from it: never requested
    };

    QString address;        // the entry text, as the link rule gives it
    QString foundOn;        // the page whose links first listed it; empty for a start entry
    int depth = 0;          // steps from the start page: 0 for a start entry
    State state = State::Listed;
    LinkKind kind = LinkKind::Anchor;   // of the link that first listed it
    bool offSite = false;   // a link leaving the site: listed, never requested
    bool fromSitemap = false;   // listed from the sitemap, linked by no page crawled before
    bool inSitemap = false;     // named in the site's sitemap (with compareSitemap)

    // A resource (an image, a script, ...): requested with HEAD only.
    bool isResource() const { return kind != LinkKind::Anchor; }
};

Q_DECLARE_METATYPE(CrawlEntry)
