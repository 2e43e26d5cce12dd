#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// One urlset a sitemap load has read: where it was listed, where it answered from and the
// "loc" texts it holds, untouched, in document order.
struct SitemapUrls
{
    QString address;            // as listed in an index or robots.txt, or as given
    QString url;                // the address that answered, after any redirects, as sent
    QStringList addresses;
};

Q_DECLARE_METATYPE(SitemapUrls)
